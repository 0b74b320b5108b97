// The display of the web back-end: the page's canvas, a whole number of device pixels that the
// browser shows without resampling, with the picture placed in it as a native window places it
// (the windowing back-ends' layout, enlargement and area averaging). Only the pixels that the
// drawing changed from what the canvas shows are written, band by band, and put into the canvas,
// at the moments the window back-ends' present pacer chooses, with the frames the browser has
// painted as its clock: at most one picture a frame, and a loop that redraws within each of its
// passes (the flickering answer frame) is shown in turn as a pass leaves it and halfway through a
// pass, so that each of its states is on the screen in about half the frames.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/windowing/picture_writer.h"
#include "backends/windowing/present_pacer.h"
#include "console/screen.h"

namespace web {

using console::Area;
using console::Image;
using console::Screen;

class WebDisplay {
 public:
  WebDisplay();
  ~WebDisplay();
  WebDisplay(const WebDisplay&) = delete;
  WebDisplay& operator=(const WebDisplay&) = delete;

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
  // Remembers the screen for the next call.
  bool repeatsLastSleep();

  // The picture as the canvas shows it.
  const Image& shown() const { return shown_.image(); }

  // The page laid its canvas out anew, black, at width x height device pixels (at any moment,
  // also while the program sleeps): the picture as it was put last is placed and drawn whole.
  void laidOut(int width, int height);

  // Blanks the canvas: the picture of the last screen does not remain.
  void close();

 private:
  void put();
  // Places the picture on a canvas of the page's size; true when it was placed anew.
  bool follow(int width, int height);
  // Writes the parts of `image` into the canvas as the layout places them, band by band.
  void write(const Image& image, const windowing::ShownPicture::Parts& parts);
  // The browser's painted frames as the pacer's clock.
  static windowing::FrameClock::time_point now();

  bool open_ = false;
  bool changedSinceSleep_ = false;
  const Image* picture_ = nullptr;
  Area changed_;          // of the picture, since the last put
  Area drawnSinceSleep_;  // since the program last gave the page back
  bool slept_ = false;    // the screen at the last sleep is in atSleep_
  windowing::PictureLayout layout_;
  windowing::ShownPicture shown_;    // what the canvas shows
  windowing::ShownPicture atSleep_;  // the screen when the program last gave the page back
  windowing::MappedPalette palette_{};
  windowing::FramePresentPacer pacer_{windowing::FrameClock::duration(1)};
  int width_ = 0, height_ = 0;      // the canvas's, in device pixels
  std::vector<std::uint8_t> band_;  // canvas pixels, red, green, blue, alpha, on their way
};

}  // namespace web
