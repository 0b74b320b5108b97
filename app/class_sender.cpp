// The sender's thread: the queue from the drill into the class client, and the end's bounded wait.
#include "app/class_sender.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "app/class_client.h"

namespace app {

// Shared by the program and the thread; the thread keeps its own reference, so that a thread
// that cannot be ended in time may be left to the process's end.
struct ClassSender::Shared {
  Shared(std::unique_ptr<ClassTransport> transport, std::string pupilName)
      : transport(std::move(transport)), client(*this->transport, std::move(pupilName)) {}
  void run();

  std::unique_ptr<ClassTransport> transport;
  ClassClient client;  // the thread's alone
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<trainer::DrillRecord> inbox;  // from the drill, not yet handed to the client
  std::size_t outstanding = 0;             // queued or unconfirmed, as the thread last saw
  bool stopping = false;
  bool done = false;
  std::thread thread;
};

void ClassSender::Shared::run() {
  client.onProblem = [](const std::string& line) {
    std::fprintf(stderr, "logic-trainer: %s\n", line.c_str());
  };
  std::unique_lock lock(mutex);
  for (;;) {
    while (!inbox.empty()) {
      client.add(inbox.front());
      inbox.pop_front();
    }
    if (stopping) break;
    lock.unlock();
    const ClassClient::Clock::time_point next = client.step(ClassClient::Clock::now());
    lock.lock();
    outstanding = inbox.size() + client.unconfirmed();
    changed.notify_all();
    if (stopping) break;
    const auto due = [&] { return stopping || !inbox.empty(); };
    if (next == ClassClient::Clock::time_point::max()) {
      changed.wait(lock, due);
    } else {
      changed.wait_until(lock, next, due);
    }
  }
  done = true;
  changed.notify_all();
}

ClassSender::ClassSender(std::unique_ptr<ClassTransport> transport, std::string pupilName)
    : shared_(std::make_shared<Shared>(std::move(transport), std::move(pupilName))) {
  shared_->thread = std::thread([shared = shared_] { shared->run(); });
}

ClassSender::~ClassSender() {
  finish(std::chrono::milliseconds(0));
}

void ClassSender::record(const trainer::DrillRecord& record) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->inbox.push_back(record);
    ++shared_->outstanding;
  }
  shared_->changed.notify_all();
}

std::size_t ClassSender::finish(std::chrono::milliseconds longest) {
  if (!shared_->thread.joinable()) return shared_->outstanding;
  // A tenth of the time is kept for the thread to end after a request is cut short.
  const auto start = std::chrono::steady_clock::now();
  const auto sendingEnds = start + longest * 9 / 10;
  const auto threadEnds = start + longest;
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_until(lock, sendingEnds, [&] { return shared_->outstanding == 0; });
  const std::size_t left = shared_->outstanding;
  shared_->stopping = true;
  lock.unlock();
  shared_->transport->cancel();
  shared_->changed.notify_all();
  lock.lock();
  if (shared_->changed.wait_until(lock, threadEnds, [&] { return shared_->done; })) {
    lock.unlock();
    shared_->thread.join();
  } else {
    // Still inside a connect that ignores the cut: its own time-out ends it, or the process's end.
    lock.unlock();
    shared_->thread.detach();
  }
  return left;
}

}  // namespace app
