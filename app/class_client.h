// The lab computer's side of a class, as plain logic on a clock that it is given: the drill's
// records in the order they came, each with its number in the pupil's session, kept until the
// server confirms it. It joins once, sends the oldest unconfirmed record, sends it again after a
// failure with a growing pause (a server restarted, a network blip), each pause shortened by a
// random part of up to a half so that a lab's computers do not all come back at one moment, waits
// as a 429 asks, joins again on a 403, and drops a record that the server refuses as wrong. The
// (session, sequence) key makes a record sent twice count once. No threads, no sockets:
// class_sender drives it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "app/class_transport.h"
#include "trainer/drill_records.h"

namespace app {

// The form fields of a record after its session and sequence, as the server reads them.
std::string recordFields(const trainer::DrillRecord& record);
// A form value, percent-encoded (letters, digits and "-._~" as they are).
std::string formValue(std::string_view text);

class ClassClient {
 public:
  using Clock = std::chrono::steady_clock;
  // Pauses after a failure: the first, doubled after each further one up to the longest; each
  // shortened by the spread.
  static constexpr std::chrono::milliseconds kFirstPause{250};
  static constexpr std::chrono::milliseconds kLongestPause{4000};

  // The part of a pause that is kept, from 0 (half the pause) to 1 (the whole pause).
  using Spread = std::function<double()>;
  // A spread drawn at random, seeded apart for every client.
  static Spread randomSpread();

  ClassClient(ClassTransport& transport, std::string pupilName, Spread spread = randomSpread())
      : transport_(transport), pupilName_(std::move(pupilName)), spread_(std::move(spread)) {}

  // Keeps a record to send, numbered next.
  void add(const trainer::DrillRecord& record);
  // Makes the one request that is due at `now`, if any (a join, or the oldest record), and
  // returns when the next is due: `now` when there is more to send at once,
  // Clock::time_point::max() when nothing waits.
  Clock::time_point step(Clock::time_point now);

  // Records kept and not yet confirmed (or dropped).
  std::size_t unconfirmed() const { return waiting_.size(); }
  bool joined() const { return !session_.empty(); }
  const std::string& session() const { return session_; }
  // Told a line for each record the server refused and each join refused.
  std::function<void(const std::string&)> onProblem;

 private:
  struct Waiting {
    std::int64_t sequence;
    std::string fields;
  };
  // After a failure: the pause grows.
  Clock::time_point pauseAfterFailure(Clock::time_point now);

  ClassTransport& transport_;
  std::string pupilName_;
  Spread spread_;
  std::string session_;                 // empty until joined
  std::deque<Waiting> waiting_;         // oldest first
  std::int64_t lastSequence_ = 0;       // of the newest record added
  Clock::time_point notBefore_{};       // no request before this
  std::chrono::milliseconds pause_{0};  // the last pause after a failure; 0 after a success
  bool joinRefused_ = false;            // the server refused the name: nothing can be sent
  bool rejoined_ = false;               // joined again after a 403, no record confirmed since
};

}  // namespace app
