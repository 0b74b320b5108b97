// The web display against a stand-in for the page: what it puts into the canvas and when, with the
// browser's painted frames under the test's control. A rectangle drawn over with the pixels the
// canvas shows already is not put; the picture drawn after it still is.
#include "backends/web/web_display.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

using console::Area;
using console::Screen;

// The page's side of the display: a canvas of the size the test gives (640x480 unless told),
// into which the pictures are put as the page puts them, counted; and a frame painted when the
// test says so.
// clang-format off
EM_JS(void, installPage, (int width, int height, int whole), {
    globalThis.LogicTrainerPage = {
      puts : 0,
      bands : 0,
      waiting : false,
      frames : 0,
      width : width,
      height : height,
      canvas : new Uint8Array(width * height * 4),
      placement : null,
      openDisplay() { this.canvas.fill(0); },
      closeDisplay() { this.canvas.fill(0); },
      canvasSize() { return [ this.width, this.height ]; },
      wholeLook() { return whole !== 0; },
      placed(x, y, width, height, factor) { this.placement = [ x, y, width, height, factor ]; },
      put(rgba, x, y, width, height) {
        this.bands++;
        this.largestBand = Math.max(this.largestBand || 0, width * height);
        for (let row = 0; row < height; ++row) {
          const from = rgba + row * width * 4;
          this.canvas.set(HEAPU8.subarray(from, from + width * 4), ((y + row) * this.width + x) * 4);
        }
      },
      presented() {
        this.puts++;
        this.waiting = true;
      },
      putPicture() {},
      frameState() { return this.waiting ? -1 : this.frames & 1; },
      paint() {
        if (!this.waiting) return;
        this.waiting = false;
        this.frames++;
      },
    };
});
// clang-format on

int puts() {
  return EM_ASM_INT({ return LogicTrainerPage.puts; });
}

// The red, green and blue of the canvas pixel at x, y, as 0xRRGGBB.
// clang-format off
EM_JS(int, canvasAt, (int x, int y), {
  const at = (y * LogicTrainerPage.width + x) * 4;
  const c = LogicTrainerPage.canvas;
  return (c[at] << 16) | (c[at + 1] << 8) | c[at + 2];
});
EM_JS(int, placementPart, (int i), { return LogicTrainerPage.placement[i]; });
EM_JS(int, largestBand, (), { return LogicTrainerPage.largestBand || 0; });
// The canvas pixels of the rectangle that are not 0xRRGGBB.
EM_JS(int, pixelsOtherThan, (int left, int top, int right, int bottom, int rgb), {
  const c = LogicTrainerPage.canvas;
  let other = 0;
  for (let y = top; y <= bottom; ++y) {
    for (let x = left; x <= right; ++x) {
      const at = (y * LogicTrainerPage.width + x) * 4;
      if (((c[at] << 16) | (c[at + 1] << 8) | c[at + 2]) !== rgb) other++;
    }
  }
  return other;
});
// clang-format on

void paintFrame() {
  EM_ASM({ LogicTrainerPage.paint(); });
}

// The page's call when it lays the canvas out anew (page.js's layout).
// clang-format off
EM_JS(void, layOut, (int width, int height), {
  LogicTrainerPage.width = width;
  LogicTrainerPage.height = height;
  LogicTrainerPage.canvas = new Uint8Array(width * height * 4);
  Module["_web_display_laid_out"](width, height);
});
// clang-format on

class WebDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installPage(640, 480, 0);
    display_.open();
  }

  // One pass of a loop that draws `colour` into a small rectangle, then polls and finds no key;
  // the browser paints a frame before the next pass.
  void pass(int colour) {
    const Area area{100, 100, 109, 109};
    for (int y = area.top; y <= area.bottom; ++y) {
      std::fill_n(screen_.image().begin() + y * console::kScreenWidth + area.left, area.width(),
                  static_cast<std::uint8_t>(colour));
    }
    screen_.markChanged(area);
    screen_.takeChanged();
    display_.show(screen_);
    display_.polled(false);
    paintFrame();
  }

  Screen screen_;
  web::WebDisplay display_;
};

TEST_F(WebDisplayTest, PicturesTheCanvasShowsAlreadyAreNotPutAndTheNextChangeStillIs) {
  pass(4);
  ASSERT_EQ(puts(), 1);
  // The same pixels drawn again, pass after pass: the canvas shows them; nothing is put.
  for (int i = 0; i < 5; ++i) pass(4);
  EXPECT_EQ(puts(), 1);
  // Then a change (light red, 255, 85, 85): it goes out within a pass or two.
  for (int i = 0; i < 3; ++i) pass(12);
  EXPECT_EQ(puts(), 2);
  EXPECT_EQ(canvasAt(100, 100), 0xFF5555);
}

TEST_F(WebDisplayTest, ALoopFlickeringBetweenTwoColoursPutsEachInTurn) {
  // A pass that leaves the rectangle in one colour, the next in the other: each is put.
  for (int i = 0; i < 10; ++i) {
    pass(i % 2 == 0 ? 1 : 12);
    EXPECT_EQ(canvasAt(100, 100), i % 2 == 0 ? 0x0000AA : 0xFF5555) << "pass " << i;
  }
  EXPECT_EQ(puts(), 10);
}

// The whole screen in one colour, drawn and put.
void drawAll(Screen& screen, web::WebDisplay& display, int colour) {
  screen.image().fill(static_cast<std::uint8_t>(colour));
  screen.markChanged(Area::whole());
  screen.takeChanged();
  display.show(screen);
  display.polled(false);
  paintFrame();
}

// The picture's place on canvases of other sizes, in both looks: as large as the canvas allows,
// its shape kept, centred; at a whole factor in blocks; the rest of the canvas black.
TEST(WebDisplayPlacement, ThePictureFillsItsCanvasCentredWithBlackAround) {
  struct Case {
    int width, height;
    bool whole;
    std::array<int, 5> placement;  // x, y, width, height, factor
  };
  const Case cases[] = {
      {1000, 760, false, {0, 5, 1000, 750, 0}},    // filling: the whole width, 4:3
      {1000, 760, true, {180, 140, 640, 480, 1}},  // whole factor: 1, centred
      {1280, 970, false, {0, 5, 1280, 960, 2}},    // filling at a whole factor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << (c.whole ? " whole" : ""));
    installPage(c.width, c.height, c.whole ? 1 : 0);
    Screen screen;
    web::WebDisplay display;
    display.open();
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(placementPart(i), c.placement[i]) << "placement part " << i;
    const int x = c.placement[0], y = c.placement[1];
    const int right = x + c.placement[2] - 1, bottom = y + c.placement[3] - 1;
    drawAll(screen, display, 1);  // blue, 0, 0, 170
    EXPECT_EQ(puts(), 1);
    EXPECT_EQ(canvasAt(x, y), 0x0000AA);
    EXPECT_EQ(canvasAt(right, bottom), 0x0000AA);
    EXPECT_EQ(canvasAt((x + right) / 2, (y + bottom) / 2), 0x0000AA);
    if (y > 0) EXPECT_EQ(canvasAt(x, y - 1), 0);
    if (bottom + 1 < c.height) EXPECT_EQ(canvasAt(right, bottom + 1), 0);
    if (x > 0) EXPECT_EQ(canvasAt(x - 1, y), 0);
    if (right + 1 < c.width) EXPECT_EQ(canvasAt(right + 1, bottom), 0);
    display.close();
  }
}

// A canvas laid out anew (a new window size or pixel ratio) shows the picture put last, placed
// for its size, at once and without a new present; what the program draws after goes there too.
TEST_F(WebDisplayTest, ACanvasLaidOutAnewShowsThePicturePutLastAtItsNewSize) {
  pass(12);  // light red, 255, 85, 85, at 100..109
  ASSERT_EQ(puts(), 1);
  layOut(1280, 960);
  EXPECT_EQ(puts(), 1);
  const std::array<int, 5> placement{0, 0, 1280, 960, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(placementPart(i), placement[i]);
  EXPECT_EQ(canvasAt(200, 200), 0xFF5555);
  EXPECT_EQ(canvasAt(219, 219), 0xFF5555);
  EXPECT_EQ(canvasAt(220, 219), 0);
  EXPECT_EQ(canvasAt(199, 200), 0);
  pass(10);  // light green, 85, 255, 85
  EXPECT_EQ(puts(), 2);
  EXPECT_EQ(canvasAt(200, 200), 0x55FF55);
  EXPECT_EQ(canvasAt(219, 219), 0x55FF55);
}

// Closed and opened again (the drill started once more), the canvas is black: the same picture
// drawn again is put again, not taken for what the canvas shows.
TEST_F(WebDisplayTest, AfterAReopenTheSamePictureIsPutAgain) {
  pass(4);
  ASSERT_EQ(puts(), 1);
  display_.close();
  EXPECT_EQ(canvasAt(100, 100), 0);
  display_.open();
  pass(4);
  EXPECT_EQ(puts(), 2);
  EXPECT_EQ(canvasAt(100, 100), 0xAA0000);
}

// The screen at one sleep against the screen at the last: drawn again the same, it repeats; drawn
// otherwise it does not; the first sleep after an open has nothing to repeat.
TEST_F(WebDisplayTest, ARepeatIsTheSameScreenAsAtTheLastSleep) {
  pass(4);
  EXPECT_FALSE(display_.repeatsLastSleep());
  pass(4);
  EXPECT_TRUE(display_.repeatsLastSleep());
  pass(12);
  EXPECT_FALSE(display_.repeatsLastSleep());
  pass(12);
  EXPECT_TRUE(display_.repeatsLastSleep());
  display_.close();
  display_.open();
  pass(12);
  EXPECT_FALSE(display_.repeatsLastSleep());
}

// A canvas as large as a 4K screen is written in bands of at most a megabyte of pixels, and every
// pixel of the picture's place gets its colour: none left out between two bands.
TEST(WebDisplayPlacement, ALargeCanvasIsWrittenWholeInBandsOfAMegabyteAtMost) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "whole factor" : "filling");
    installPage(3840, 2160, whole ? 1 : 0);
    Screen screen;
    web::WebDisplay display;
    display.open();
    drawAll(screen, display, 14);  // yellow, 255, 255, 85
    const int x = placementPart(0), y = placementPart(1);
    const int right = x + placementPart(2) - 1, bottom = y + placementPart(3) - 1;
    // Filling: the whole height, 2880 wide; whole factor: 4, 2560x1920.
    EXPECT_EQ(placementPart(3), whole ? 1920 : 2160);
    EXPECT_EQ(pixelsOtherThan(x, y, right, bottom, 0xFFFF55), 0);
    if (x > 0) EXPECT_EQ(pixelsOtherThan(0, 0, x - 1, 2159, 0), 0);
    EXPECT_GT(largestBand(), 0);
    EXPECT_LE(largestBand(), 1 << 18);
    display.close();
  }
}

}  // namespace
