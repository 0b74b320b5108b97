// The web display against a stand-in for the page: what it puts into the canvas and when, with the
// browser's painted frames under the test's control. A rectangle drawn over with the pixels the
// canvas shows already is not put; the picture drawn after it still is.
#include "backends/web/web_display.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using console::Area;
using console::Screen;

// The page's side of the display: counts the pictures put, remembers the colour of the first
// pixel of the last one, and paints a frame when the test says so.
// clang-format off
EM_JS(void, installPage, (), {
    globalThis.LogicTrainerPage = {
      puts : 0,
      lastPixel : [],
      waiting : false,
      frames : 0,
      openDisplay() {},
      closeDisplay() {},
      put(rgba, x, y, width, height) {
        this.puts++;
        const at = rgba + (y * 640 + x) * 4;
        this.lastPixel = [ HEAPU8[at], HEAPU8[at + 1], HEAPU8[at + 2] ];
        this.waiting = true;
      },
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

int lastPixelRed() {
  return EM_ASM_INT({ return LogicTrainerPage.lastPixel[0]; });
}

void paintFrame() {
  EM_ASM({ LogicTrainerPage.paint(); });
}

class WebDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installPage();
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
  EXPECT_EQ(lastPixelRed(), 255);
}

TEST_F(WebDisplayTest, ALoopFlickeringBetweenTwoColoursPutsEachInTurn) {
  // A pass that leaves the rectangle in one colour, the next in the other: each is put.
  for (int i = 0; i < 10; ++i) {
    pass(i % 2 == 0 ? 1 : 12);
    EXPECT_EQ(lastPixelRed(), i % 2 == 0 ? 0 : 255) << "pass " << i;
  }
  EXPECT_EQ(puts(), 10);
}

}  // namespace
