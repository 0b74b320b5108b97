// The present pacer's turn-taking between the end and the middle of a redrawing pass.
#include "backends/windowing/present_pacer.h"

namespace windowing {

template <typename DisplayClock>
bool BasicPresentPacer<DisplayClock>::changed(typename Clock::time_point now) {
  if (!pending_) {
    pending_ = true;
    pendingSince_ = now;
  }
  ++showsThisPass_;
  if (armedAt_ > 0 && showsThisPass_ >= armedAt_) {
    armedAt_ = 0;
    lastWasHalfway_ = true;
    return true;
  }
  return now - pendingSince_ >= 2 * interval_;
}

template <typename DisplayClock>
bool BasicPresentPacer<DisplayClock>::polled(typename Clock::time_point now, bool keyTaken) {
  // A pass that ended before its halfway point (it drew less than the one before) is shown as
  // it ends.
  const bool missedHalfway = armedAt_ > 0 && pending_;
  const bool endedKeyPass = keyPass_;
  showsLastPass_ = showsThisPass_;
  showsThisPass_ = 0;
  keyPass_ = keyTaken;
  armedAt_ = 0;
  if (missedHalfway || (endedKeyPass && due(now))) {
    lastWasHalfway_ = false;
    return true;
  }
  if (keyTaken) return false;  // the key's pass is shown as it ends
  return between(now);
}

template <typename DisplayClock>
bool BasicPresentPacer<DisplayClock>::woke(typename Clock::time_point now) {
  if (keyPass_ || armedAt_ > 0) return false;
  return between(now);
}

template <typename DisplayClock>
bool BasicPresentPacer<DisplayClock>::serviced(typename Clock::time_point now) {
  if (!due(now)) return false;
  armedAt_ = 0;
  lastWasHalfway_ = false;
  return true;
}

template <typename DisplayClock>
bool BasicPresentPacer<DisplayClock>::between(typename Clock::time_point now) {
  if (!due(now)) return false;
  if (lastWasHalfway_ || showsLastPass_ < 2) {
    lastWasHalfway_ = false;
    return true;
  }
  armedAt_ = (showsLastPass_ + 1) / 2;
  return false;
}

template <typename DisplayClock>
void BasicPresentPacer<DisplayClock>::presented(typename Clock::time_point now) {
  lastPresent_ = now;
  pending_ = false;
}

template <typename DisplayClock>
typename DisplayClock::time_point BasicPresentPacer<DisplayClock>::sleepUntil() const {
  if (armedAt_ > 0) return Clock::time_point::min();
  // A loop that draws between its polls is woken for its next present even when the pass that
  // will draw it has not run yet.
  if (pending_ || showsLastPass_ > 0) return lastPresent_ + interval_;
  return Clock::time_point::max();
}

template class BasicPresentPacer<std::chrono::steady_clock>;
template class BasicPresentPacer<FrameClock>;

}  // namespace windowing
