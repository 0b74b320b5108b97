// The class client's logic: records into forms, and the one request due at a time.
#include "app/class_client.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace app {

namespace {

// Turns drill records into form text and sends them strictly in order, one request per call of
// step(). add() numbers and encodes a record and puts it at the back of waiting_; step() joins
// while session_ is empty and otherwise sends the front record, which leaves the queue only when
// confirmed or refused. Each step returns the time for the next one, and notBefore_ holds back
// calls that come earlier. Nothing here locks, so calls on one client must not overlap.
template <typename... Parts>
struct Overloaded : Parts... {
  using Parts::operator()...;
};
template <typename... Parts>
Overloaded(Parts...) -> Overloaded<Parts...>;

// Milliseconds as seconds with three decimals, as the server reads them.
std::string secondsText(std::int64_t milliseconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(milliseconds / 1000),
                static_cast<long long>(milliseconds % 1000));
  return text;
}

}  // namespace

std::string formValue(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Unsigned, so that a byte above 127 gives indexes from 0 to 15 below and not a negative one.
    // A space becomes %20, and the UTF-8 bytes C3 A9 become %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

std::string recordFields(const trainer::DrillRecord& record) {
  // The visit needs a lambda for each kind of record: a new kind in DrillRecord does not compile
  // until it has one here.
  return std::visit(Overloaded{
                        [](const trainer::AnswerRecord& a) {
                          return "run=" + std::to_string(a.run) +
                                 "&kind=answer&exercise=" + std::to_string(a.exercise) +
                                 "&stage=" + std::to_string(a.stage) + "&answer=" + a.answer +
                                 "&expected=" + a.expected + "&right=" + (a.right ? "1" : "0") +
                                 "&seconds=" + secondsText(a.milliseconds) +
                                 "&early=" + std::to_string(a.earlyEnters);
                        },
                        [](const trainer::ResultsRecord& r) {
                          return "run=" + std::to_string(r.run) +
                                 "&kind=results&percent=" + std::to_string(r.percent) +
                                 "&mark=" + std::to_string(r.mark);
                        },
                        [](const trainer::LeavingRecord& l) {
                          return "run=" + std::to_string(l.run) + "&kind=leaving";
                        },
                    },
                    record);
}

void ClassClient::add(const trainer::DrillRecord& record) {
  if (joinRefused_) return;
  // Numbers start at 1 and are fixed here, so a record sent again, even in a new session, keeps
  // its number.
  waiting_.push_back({++lastSequence_, recordFields(record)});
}

ClassClient::Spread ClassClient::randomSpread() {
  return [engine = std::minstd_rand(std::random_device{}())]() mutable {
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
  };
}

ClassClient::Clock::time_point ClassClient::pauseAfterFailure(Clock::time_point now) {
  // A zero pause_ marks the first failure since a success. Failures in a row give 250, 500, 1000,
  // 2000 and then 4000 ms each time.
  pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
  // Only the wait is shortened, not pause_, so the doubling goes on from the full value: a pause
  // of 1000 ms with a spread of 0.5 waits 750 ms.
  const double kept = 0.5 + 0.5 * std::clamp(spread_(), 0.0, 1.0);
  notBefore_ = now + std::chrono::duration_cast<Clock::duration>(pause_ * kept);
  return notBefore_;
}

ClassClient::Clock::time_point ClassClient::step(Clock::time_point now) {
  // An empty queue makes no request at all, so the join waits for the first record.
  if (waiting_.empty()) return Clock::time_point::max();
  // A record added during a pause wakes the caller early; this keeps it from cutting the pause
  // short.
  if (now < notBefore_) return notBefore_;
  using Outcome = ClassReply::Outcome;
  if (session_.empty()) {
    const ClassReply reply = transport_.join("name=" + formValue(pupilName_));
    switch (reply.outcome) {
      case Outcome::confirmed:
        session_ = reply.session;
        pause_ = {};
        // The join was this step's one request; returning `now` has the caller step again at once
        // to send the record.
        return now;
      case Outcome::wait:
        // At least a second, so that a reply with no usable time cannot cause a tight loop of
        // requests.
        notBefore_ = now + std::max<Clock::duration>(reply.retryAfter, std::chrono::seconds(1));
        return notBefore_;
      case Outcome::refused:
        // A name the server will never take: nothing of this pupil can be recorded.
        if (onProblem) onProblem("the class server refused the name: " + reply.why);
        // Makes add() ignore later records, which would otherwise fill the queue again and repeat
        // the refused join.
        joinRefused_ = true;
        waiting_.clear();
        return Clock::time_point::max();
      case Outcome::joinAgain:
      case Outcome::failed:
        return pauseAfterFailure(now);
    }
  }
  const Waiting& oldest = waiting_.front();
  const std::string body =
      "session=" + session_ + "&sequence=" + std::to_string(oldest.sequence) + "&" + oldest.fields;
  const ClassReply reply = transport_.record(body, oldest.sequence);
  switch (reply.outcome) {
    case Outcome::confirmed:
      waiting_.pop_front();
      pause_ = {};
      rejoined_ = false;
      break;
    case Outcome::refused:
      if (onProblem) onProblem("the class server refused a record: " + reply.why);
      // Dropped, since it would be refused again and hold up every record behind it.
      waiting_.pop_front();
      break;
    case Outcome::joinAgain:
      // The server lost the session (its records were deleted): a new one, the same records; a
      // second 403 before any record is confirmed waits as a failure does.
      session_.clear();
      if (rejoined_) return pauseAfterFailure(now);
      rejoined_ = true;
      break;
    case Outcome::wait:
      notBefore_ = now + std::max<Clock::duration>(reply.retryAfter, std::chrono::seconds(1));
      return notBefore_;
    case Outcome::failed:
      return pauseAfterFailure(now);
  }
  // After a first 403 the record is still queued, so this returns `now` and the next step joins
  // again.
  return waiting_.empty() ? Clock::time_point::max() : now;
}

}  // namespace app
