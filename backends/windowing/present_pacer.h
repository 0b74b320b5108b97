// When a window shows the picture: the timing of presents for a program that polls the keyboard
// in a busy loop and redraws between two polls, as the answer entry does with its flickering
// frame. Platform-free; the window back-end asks it at each drawing, poll and wake-up.
//
// Presents come at most once per interval (half a display refresh), and only while a change
// waits. A loop that redraws between its polls would, if presents were taken at the same point of
// every pass, show one and the same moment of the pass each time (the frame in one colour for
// ever). On a real screen the eye sees every state the loop holds for a while. So the presents
// that fall in such a loop take turns: one shows the picture as a pass leaves it (at the poll),
// the next shows it halfway through a pass (after half of the drawing operations the pass before
// made). A pass that took a key is shown as it leaves it, so a key's whole change goes out at
// the next present.
//
// Between two presents a loop that drew something sleeps until the next present is due; a loop
// that drew nothing (a prompt waiting for a key) sleeps until something happens.
//
// The clock is the display's: a window keeps time by the steady clock, a browser page by the
// frames it has painted (FrameClock), one interval a frame.
#pragma once

#include <chrono>
#include <cstdint>

namespace windowing {

// The frames a display has painted, as a clock: its time is the count the display reports.
struct FrameClock {
  using rep = std::int64_t;
  using period = std::ratio<1, 60>;  // a frame of the usual display; only the count matters
  using duration = std::chrono::duration<rep, period>;
  using time_point = std::chrono::time_point<FrameClock>;
  static constexpr bool is_steady = true;
};

template <typename DisplayClock>
class BasicPresentPacer {
 public:
  using Clock = DisplayClock;

  explicit BasicPresentPacer(typename Clock::duration interval) : interval_(interval) {}
  void setInterval(typename Clock::duration interval) { interval_ = interval; }

  // One drawing operation changed the picture. True when the picture must be presented now: the
  // halfway point of a pass whose present was due, or a change that has waited for two intervals
  // without a poll or a wait in between.
  bool changed(typename Clock::time_point now);
  // The program polled the keyboard: one pass ends and the next begins. True when the picture
  // must be presented now.
  bool polled(typename Clock::time_point now, bool keyTaken);
  // The program woke from an idle sleep. True when the picture must be presented now.
  bool woke(typename Clock::time_point now);
  // A wait (a tune playing) looks after the window: no pass runs. True when a present is due.
  bool serviced(typename Clock::time_point now);
  // A key waits that the coming pass will take: that pass is not shown halfway through, so that
  // the key's whole change goes out at the present after it, not the frame after that.
  void keyWaiting() { armedAt_ = 0; }
  // The picture was presented (for any reason: also after the window was exposed).
  void presented(typename Clock::time_point now);

  // True while a change waits to be presented.
  bool pending() const { return pending_; }
  // Until when a program that found no key may sleep; Clock::time_point::max() when only an
  // event can give it something to do.
  typename Clock::time_point sleepUntil() const;

 private:
  bool due(typename Clock::time_point now) const {
    return pending_ && now - lastPresent_ >= interval_;
  }
  // A present is due between two passes: shows the picture now or arms the halfway present.
  bool between(typename Clock::time_point now);

  typename Clock::duration interval_;
  typename Clock::time_point lastPresent_{};
  typename Clock::time_point pendingSince_{};
  bool pending_ = false;
  bool lastWasHalfway_ = true;  // the next present between passes shows a pass's end
  bool keyPass_ = false;        // the current pass began with a key
  int showsThisPass_ = 0;       // drawing operations since the last poll
  int showsLastPass_ = 0;       // drawing operations of the pass before
  int armedAt_ = 0;             // present after this many drawing operations of the pass; 0: no
};

// A window's pacer, on the steady clock; a page's, on its painted frames.
using PresentPacer = BasicPresentPacer<std::chrono::steady_clock>;
using FramePresentPacer = BasicPresentPacer<FrameClock>;

}  // namespace windowing
