// The display of the web back-end: the page's 640x480 canvas, which the page scales by the largest
// whole factor that fits its window, crisp and centred on black. Only the rectangle that changed
// is converted and put into the canvas, at most once per frame that the browser paints.
//
// A polling loop that redraws within each of its passes (the flickering answer frame: colour 1,
// then colour 12, then the poll) would be caught at the same point of every pass if the picture
// were put only when the program gives the page back. The browser paints at most one picture a
// frame, so the display takes its picture at two points, pass by pass in turn: halfway through
// a pass (after half as many changes as the pass before made), and when the program next gives
// the page back. Each state of such a pass (the frame and the Enter word blue, then both light
// red) is then on the screen in half the frames, as on a display that the program writes while
// the beam runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "console/screen.h"

namespace web {

using console::Image;
using console::Screen;

class WebDisplay {
 public:
  WebDisplay();
  // Shows black on the canvas (the start control is gone).
  void open();
  bool isOpen() const { return open_; }
  // The screen changed; its image is read when it is put, and outlives the display's use of it.
  void show(const Screen& screen);
  // True while a change waits to be put.
  bool pending() const { return pending_; }
  // True when the screen changed since the last call: the program is drawing (a flickering frame
  // redraws on every pass), so it should run again at the next frame.
  bool takeChangedSinceSleep() {
    const bool changed = changedSinceSleep_;
    changedSinceSleep_ = false;
    return changed;
  }
  // The program took a key: what it draws for it goes out whole when it next gives the page back,
  // not cut at its first change (which would leave the key's own change to the frame after).
  void holdUntilSleep() { holding_ = true; }
  // The program gives the page back: puts a pending change unless this frame has its picture.
  void beforeSleep();
  // True when the screen is as it was when the program last gave the page back, though it was
  // drawn since: a loop that redraws the same states on every pass (the flickering answer frame).
  // Remembers the screen for the next call.
  bool repeatsLastSleep();
  // Blanks the canvas: the picture of the last screen does not remain.
  void close();

 private:
  void put();

  bool open_ = false;
  bool pending_ = false;
  bool changedSinceSleep_ = false;
  bool holding_ = false;
  int changesThisPass_ = 0;    // changes since the program last gave the page back
  int changesLastPass_ = 0;    // changes of the pass before
  bool halfwayTurn_ = false;   // this pass is to be shown halfway through
  bool halfwayTaken_ = false;  // and it has been
  const Image* picture_ = nullptr;
  Image shown_{};                   // what the canvas shows
  Image atLastSleep_{};             // the screen when the program last gave the page back
  std::vector<std::uint8_t> rgba_;  // the canvas's pixels, red, green, blue, alpha
  std::array<std::uint32_t, 16> palette_{};
};

}  // namespace web
