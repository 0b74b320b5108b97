// The timing of a window's presents, with a simulated program on a simulated clock: the answer
// loop's flicker as the eye would see it, a key's change at the next present, a prompt that
// sleeps until something happens.
#include "backends/windowing/present_pacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace console {

using windowing::FrameClock;
using windowing::FramePresentPacer;
using windowing::PresentPacer;
namespace {

using namespace std::chrono_literals;
using Clock = PresentPacer::Clock;

constexpr Clock::duration kInterval = 8333us;  // half of a 60 Hz refresh

// What the simulated screen shows: the active frame's and the Enter word's colours and the
// digit in the answer cell.
struct Picture {
  int frame = 0;
  int enter = 0;
  int digit = -1;
};

struct Present {
  Clock::time_point at;
  Picture picture;
};

// A program that polls and draws as the answer entry does, on a clock that advances by the time
// each step takes; idle sleeps as the window back-end does (whole milliseconds, rounded up),
// waking early for a key.
class SimulatedLoop {
 public:
  PresentPacer pacer{kInterval};
  Clock::time_point now = Clock::time_point{} + 1s;
  Picture picture;
  std::vector<Present> presents;
  std::optional<Clock::time_point> keyAt;  // a key press on its way
  int sleeps = 0;

  void present() {
    presents.push_back({now, picture});
    pacer.presented(now);
  }
  // One drawing operation taking `cost`.
  void draw(Picture next, Clock::duration cost = 20us) {
    now += cost;
    picture = next;
    if (pacer.changed(now)) present();
  }
  // pollKey: true when it took the key.
  bool poll() {
    now += 5us;
    const bool key = keyAt && *keyAt <= now;
    if (key) keyAt.reset();
    if (pacer.polled(now, key)) present();
    if (!key) idle();
    return key;
  }
  void idle() {
    const Clock::time_point until = pacer.sleepUntil();
    if (until == Clock::time_point::min()) return;
    ++sleeps;
    Clock::time_point wake = until;
    if (until != Clock::time_point::max() && until > now) {
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now);
      wake = now + ms;
    }
    if (keyAt && *keyAt < wake) wake = std::max(now, *keyAt + 100us);  // the event wakes it
    if (wake == Clock::time_point::max()) wake = now + 1s;             // nothing ever comes
    now = std::max(now, wake);
    if (pacer.woke(now)) present();
  }
  // One pass of a single-cell answer loop; `complete` draws the Enter word too.
  void pass(bool complete) {
    const bool key = poll();
    Picture p = picture;
    p.frame = 1;
    draw(p);
    if (complete) {
      p.enter = 1;
      draw(p, 200us);
    }
    if (key) {
      p.digit = p.digit == 1 ? 0 : 1;
      draw(p, 300us);
    }
    if (complete) {
      p.enter = 12;
      draw(p, 200us);
    }
    p.frame = 12;
    draw(p);
  }
  void runFor(Clock::duration length, bool complete) {
    const Clock::time_point end = now + length;
    while (now < end) pass(complete);
  }
};

struct Shares {
  double frameBlue = 0, frameRed = 0, enterBlue = 0, enterRed = 0;
};

Shares sharesBetween(const std::vector<Present>& presents, Clock::time_point from,
                     Clock::time_point to, std::size_t& count) {
  Shares s;
  count = 0;
  for (const Present& p : presents) {
    if (p.at < from || p.at >= to) continue;
    ++count;
    s.frameBlue += p.picture.frame == 1;
    s.frameRed += p.picture.frame == 12;
    s.enterBlue += p.picture.enter == 1;
    s.enterRed += p.picture.enter == 12;
  }
  if (count > 0) {
    s.frameBlue /= count, s.frameRed /= count, s.enterBlue /= count, s.enterRed /= count;
  }
  return s;
}

TEST(PresentPacer, ACompleteAnswerShowsBothColoursOfFrameAndWordInEverySecond) {
  SimulatedLoop loop;
  loop.runFor(100ms, false);  // the exercise appears
  const Clock::time_point start = loop.now;
  loop.runFor(3s, true);
  for (Clock::time_point from = start; from + 1s <= loop.now; from += 250ms) {
    std::size_t count = 0;
    const Shares s = sharesBetween(loop.presents, from, from + 1s, count);
    EXPECT_GE(count, 90u);   // about one present every 9 ms
    EXPECT_LE(count, 121u);  // never more than two a refresh
    EXPECT_GE(s.frameBlue, 1.0 / 3);
    EXPECT_GE(s.frameRed, 1.0 / 3);
    EXPECT_GE(s.enterBlue, 1.0 / 3);
    EXPECT_GE(s.enterRed, 1.0 / 3);
  }
  // One pass per present or so, not a busy loop.
  EXPECT_LT(loop.sleeps, 3 * 130 + 20);
}

TEST(PresentPacer, AnIncompleteAnswerShowsTheFrameInBothColours) {
  SimulatedLoop loop;
  loop.runFor(100ms, false);
  const Clock::time_point start = loop.now;
  loop.runFor(2s, false);
  std::size_t count = 0;
  const Shares s = sharesBetween(loop.presents, start, loop.now, count);
  EXPECT_GE(count, 180u);
  EXPECT_GE(s.frameBlue, 1.0 / 3);
  EXPECT_GE(s.frameRed, 1.0 / 3);
  EXPECT_EQ(s.enterBlue + s.enterRed, 0.0);
}

TEST(PresentPacer, AKeysChangeIsShownWithinOneRefresh) {
  SimulatedLoop loop;
  loop.runFor(100ms, true);
  // Keys at many phases of the present interval.
  for (int press = 0; press < 40; ++press) {
    loop.runFor(37ms + press * 731us, true);
    const Clock::time_point pressed = loop.now + 1us * (press * 97 % 900);
    loop.keyAt = pressed;
    const int before = loop.picture.digit;
    const std::size_t seen = loop.presents.size();
    loop.runFor(40ms, true);
    std::optional<Clock::time_point> shown;
    for (std::size_t i = seen; i < loop.presents.size(); ++i) {
      if (loop.presents[i].picture.digit != before) {
        shown = loop.presents[i].at;
        break;
      }
    }
    ASSERT_TRUE(shown.has_value()) << "press " << press;
    EXPECT_LE(*shown - pressed, 2 * kInterval) << "press " << press;
  }
}

TEST(PresentPacer, APromptThatDrawsNothingSleepsUntilSomethingHappens) {
  PresentPacer pacer{kInterval};
  Clock::time_point now = Clock::time_point{} + 1s;
  pacer.changed(now);  // the screen is drawn
  pacer.changed(now);
  EXPECT_TRUE(pacer.polled(now, false));  // the first poll shows it at once
  pacer.presented(now);
  now += 1ms;
  EXPECT_FALSE(pacer.polled(now, false));
  EXPECT_EQ(pacer.sleepUntil(), Clock::time_point::max());
  EXPECT_FALSE(pacer.woke(now + 10s));
}

TEST(PresentPacer, AWaitShowsAPendingChangeOnceItsPresentIsDue) {
  PresentPacer pacer{kInterval};
  Clock::time_point now = Clock::time_point{} + 1s;
  pacer.presented(now);
  now += 1ms;
  pacer.changed(now);  // the error word, then a tune plays
  EXPECT_FALSE(pacer.serviced(now));
  EXPECT_FALSE(pacer.serviced(now + 7ms));
  EXPECT_TRUE(pacer.serviced(now + 8ms));
}

TEST(PresentPacer, DrawingWithoutPollsOrWaitsIsShownAfterTwoIntervals) {
  PresentPacer pacer{kInterval};
  Clock::time_point now = Clock::time_point{} + 1s;
  pacer.presented(now);
  bool shown = false;
  Clock::time_point first = now + 1ms;
  for (now = first; now < first + 3 * kInterval && !shown; now += 100us) shown = pacer.changed(now);
  EXPECT_TRUE(shown);
  EXPECT_GE(now - first, 2 * kInterval);
}

// Passes of n drawing operations, each taking 1 ms, between polls that find no key. The presents
// take turns between a pass's end (at the poll) and its middle: after (n + 1) / 2 of its
// operations, so that with an odd n the middle state of the pass is the one shown.
TEST(PresentPacer, HalfwayPresentsShowTheMiddleOfPassesOfAnyLength) {
  struct Case {
    int draws, halfway;
  };
  for (const Case c : {Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{7, 4}, Case{9, 5}}) {
    PresentPacer pacer{kInterval};
    Clock::time_point now = Clock::time_point{} + 1s;
    pacer.presented(now);
    std::vector<int> halfway;
    int ends = 0;
    for (int pass = 0; pass < 200; ++pass) {
      if (pacer.polled(now, false)) {
        pacer.presented(now);
        ++ends;
      }
      for (int i = 1; i <= c.draws; ++i) {
        now += 1ms;
        if (pacer.changed(now)) {
          pacer.presented(now);
          halfway.push_back(i);
        }
      }
    }
    EXPECT_GE(ends, 10) << c.draws << " drawing operations a pass";
    EXPECT_GE(halfway.size(), 10u) << c.draws << " drawing operations a pass";
    EXPECT_EQ(halfway, std::vector<int>(halfway.size(), c.halfway))
        << c.draws << " drawing operations a pass";
  }
}

// A pass that took a key is never shown halfway, whatever its length and wherever it falls
// among the presents: the key's change goes out whole, at the latest at the poll after the next
// present is due.
TEST(PresentPacer, APassThatTookAKeyIsShownOnlyWhole) {
  for (const int draws : {3, 4, 5}) {
    for (int keyPass = 40; keyPass < 52; ++keyPass) {
      PresentPacer pacer{kInterval};
      Clock::time_point now = Clock::time_point{} + 1s;
      pacer.presented(now);
      int drawnInKeyPass = -1;        // operations of the key's pass drawn so far; -1 before it
      std::optional<int> shownAfter;  // the key pass's operations drawn at the first present
      std::optional<Clock::time_point> keyAt, shownAt;
      for (int pass = 0; pass < 60; ++pass) {
        const bool key = pass == keyPass;
        if (pacer.polled(now, key)) {
          pacer.presented(now);
          if (keyAt && !shownAfter) shownAfter = drawnInKeyPass, shownAt = now;
        }
        if (key) keyAt = now;  // a present at the key's own poll shows the pass before it
        for (int i = 1; i <= draws; ++i) {
          now += 1ms;
          if (key) drawnInKeyPass = i;
          if (pacer.changed(now)) {
            pacer.presented(now);
            if (keyAt && !shownAfter) shownAfter = drawnInKeyPass, shownAt = now;
          }
        }
      }
      ASSERT_TRUE(shownAfter.has_value()) << draws << " operations, key in pass " << keyPass;
      EXPECT_EQ(*shownAfter, draws) << draws << " operations, key in pass " << keyPass;
      EXPECT_LE(*shownAt - *keyAt, 2 * kInterval)
          << draws << " operations, key in pass " << keyPass;
    }
  }
}

// A page's pacer keeps time by the frames the browser paints, and a picture put is painted only
// once the program gives the page back: a loop whose passes draw the frame blue and then red (two
// drawing operations each) is shown blue, halfway through a pass, and red, at its end, in turn,
// each in half of the painted frames; a key that waits keeps the pass that takes it whole.
TEST(PresentPacer, OnPaintedFramesAFlickeringLoopTakesTurnsAndAWaitingKeyKeepsItsPassWhole) {
  FramePresentPacer pacer{FrameClock::duration(1)};
  FrameClock::time_point frame{FrameClock::duration(1)};
  enum class Shown { none, blue, red };
  Shown screen = Shown::none;  // what the program has drawn
  Shown put = Shown::none;     // the picture put last, painted at the next frame
  bool awaitingPaint = false;
  int blueFrames = 0;
  int redFrames = 0;
  const auto present = [&] {
    pacer.presented(frame);
    put = screen;
    awaitingPaint = true;
  };
  const auto draw = [&](Shown state) {
    for (int i = 0; i < 2; ++i) {
      screen = state;
      if (pacer.changed(frame)) present();
    }
  };
  // The page is given back: the browser paints the picture put, and the program wakes.
  const auto sleep = [&] {
    if (awaitingPaint) {
      frame += FrameClock::duration(1);
      awaitingPaint = false;
    }
    blueFrames += put == Shown::blue;
    redFrames += put == Shown::red;
  };
  for (int pass = 0; pass < 60; ++pass) {
    draw(Shown::blue);
    draw(Shown::red);
    if (pacer.polled(frame, false)) present();
    sleep();
    if (pacer.woke(frame)) present();
  }
  EXPECT_GE(blueFrames, 25);
  EXPECT_GE(redFrames, 25);
  EXPECT_EQ(blueFrames + redFrames, 60);

  // Bring the loop to a wake-up after which the coming pass is to be shown halfway through.
  int guard = 0;
  while (pacer.sleepUntil() != FrameClock::time_point::min() && guard++ < 4) {
    draw(Shown::blue);
    draw(Shown::red);
    if (pacer.polled(frame, false)) present();
    sleep();
    if (pacer.woke(frame)) present();
  }
  ASSERT_EQ(pacer.sleepUntil(), FrameClock::time_point::min());
  // A key came during the sleep: nothing of the pass that takes it is put halfway through.
  pacer.keyWaiting();
  bool putHalfway = false;
  for (int i = 0; i < 2; ++i) putHalfway = pacer.changed(frame) || putHalfway;
  for (int i = 0; i < 2; ++i) putHalfway = pacer.changed(frame) || putHalfway;
  EXPECT_FALSE(putHalfway);
  // The poll takes the key; the pass that follows draws its change and is shown as it ends.
  EXPECT_FALSE(pacer.polled(frame, true));
  pacer.changed(frame);
  EXPECT_TRUE(pacer.polled(frame, false));
}

}  // namespace
}  // namespace console
