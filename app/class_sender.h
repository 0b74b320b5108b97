// The lab computer's sender of the drill's records: a thread of its own that drives the class
// client (joins, sends, keeps each record until the server confirms it, sends again after a
// failure). The drill only puts a record in the sender's queue and goes on; its timing and sound
// never wait for the network.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/class_transport.h"
#include "trainer/drill_records.h"

namespace app {

class ClassSender final : public trainer::DrillRecords {
 public:
  // Starts the thread. Throws std::system_error when it cannot be started.
  ClassSender(std::unique_ptr<ClassTransport> transport, std::string pupilName);
  // Finishes with no wait if finish() was not called.
  ~ClassSender() override;

  // Queues the record and returns at once (a lock held for a moment, never across a request).
  void record(const trainer::DrillRecord& record) override;
  // At the program's end: waits at most `longest` for every record queued to be confirmed, then
  // cuts a request in progress short and ends the thread. Returns the records left unconfirmed.
  std::size_t finish(std::chrono::milliseconds longest);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace app
