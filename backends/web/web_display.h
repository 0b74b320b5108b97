// The display of the web back-end: the page's 640x480 canvas, which the page scales by the largest
// whole factor that fits its window, crisp and centred on black. Only the rectangle that the
// drawing changed (the screen's last changes) is converted and put into the canvas, at the moments
// the window back-ends' present pacer chooses, with the frames the browser has painted as its
// clock: at most one picture a frame, and a loop that redraws within each of its passes (the
// flickering answer frame) is shown in turn as a pass leaves it and halfway through a pass, so
// that each of its states is on the screen in about half the frames.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "backends/windowing/present_pacer.h"
#include "console/screen.h"

namespace web {

using console::Area;
using console::Image;
using console::Screen;

class WebDisplay {
 public:
  WebDisplay();
  // Shows black on the canvas (the start control is gone).
  void open();
  bool isOpen() const { return open_; }

  // --- The picture and when it is put (see PresentPacer) ---
  // One drawing operation changed the screen (its area is the screen's last change). The screen
  // outlives the display's use of it.
  void show(const Screen& screen);
  // The program polled the keyboard; `keyTaken` when the poll returned a key.
  void polled(bool keyTaken);
  // The program woke from a sleep after a poll that found no key.
  void woke();
  // A wait (sound playing) looks after the display.
  void serviced();
  // A key waits that the coming pass will take (see PresentPacer::keyWaiting).
  void keyWaiting();
  // True while a change waits to be put.
  bool pending() const { return pacer_.pending(); }
  // True when the coming pass is to be shown halfway through: the program must not sleep first.
  bool presentArmed() const {
    return pacer_.sleepUntil() == windowing::FrameClock::time_point::min();
  }

  // --- How long the program sleeps ---
  // True when the screen changed since the last call: the program is drawing (a flickering frame
  // redraws on every pass), so it should run again at the next frame.
  bool takeChangedSinceSleep() {
    const bool changed = changedSinceSleep_;
    changedSinceSleep_ = false;
    return changed;
  }
  // True when the screen is as it was when the program last gave the page back, though it was
  // drawn since: a loop that redraws the same states on every pass (the flickering answer frame).
  // Remembers the screen for the next call: the area drawn since and a digest of its pixels.
  bool repeatsLastSleep();

  // Blanks the canvas: the picture of the last screen does not remain.
  void close();

 private:
  void put();
  // The canvas's pixels as the page blanks them: all black.
  void blankPixels();
  // The browser's painted frames as the pacer's clock.
  static windowing::FrameClock::time_point now();

  bool open_ = false;
  bool changedSinceSleep_ = false;
  const Image* picture_ = nullptr;
  Area changed_;              // of the picture, since the last put
  Area drawnSinceSleep_;      // since the program last gave the page back
  Area drawnBeforeSleep_;     // the same, the time before
  std::uint64_t digest_ = 0;  // of the pixels of drawnBeforeSleep_ then
  windowing::FramePresentPacer pacer_{windowing::FrameClock::duration(1)};
  std::vector<std::uint8_t> rgba_;  // the canvas's pixels as put, red, green, blue, alpha
  std::array<std::uint32_t, 16> palette_{};
};

}  // namespace web
