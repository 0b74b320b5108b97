// Symbol glyphs: the capture sees each console character alone, and DrawGlyph plots exactly the
// bank's lit cells in colour 14 without touching anything else.
#include <gtest/gtest.h>

#include "drill_fixture.h"
#include "expected.h"

namespace {

// Captures the symbols once per test, then checks the trainer's glyph bank and what DrawGlyph
// plots from it. The constructor readies a cleared graphics screen before CaptureGlyphs. draw()
// hands the code and top-left pixel over through the trainer's state, as floats, because DrawGlyph
// takes no arguments. Expected pixels come from the table behind fontLit.
struct Captured : drill::Drill {
  Captured() {
    console.enterGraphicsMode();
    console.clearScreen();
    console.hideCursor();
    trainer.CaptureGlyphs();
  }
  void draw(int code, int x, int y) {
    trainer.state().symbolCodeToDraw = static_cast<float>(code);
    trainer.state().drawingOriginX = static_cast<float>(x);
    trainer.state().drawingOriginY = static_cast<float>(y);
    trainer.DrawGlyph();
  }
};

bool fontLit(char c, int x, int y) {
  return expected::symbolLit(c, x, y);
}

TEST(Glyphs, CaptureHoldsExactlyEachCharactersOwnPixels) {
  SKIP_UNLESS_BUILT_IN_FONT();
  Captured d;
  // The place in this string is the symbol's code in the bank, so code 2 is '&' and code 4 is '?'.
  const char* symbols = "01&=?";
  for (int code = 0; code < 5; ++code) {
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(d.trainer.state().glyphBank[code][x][y], fontLit(symbols[code], x, y) ? 1 : 0)
            << "code " << code << " at " << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(drill::cellShows(d.screen(), 1, 1, '?', 8)) << "the last character stays in (1,1)";
}

TEST(Glyphs, XorLabelIsEqualsThenOneEightPixelsRight) {
  SKIP_UNLESS_BUILT_IN_FONT();
  Captured d;
  d.console.clearScreen();
  // Colour 6 differs from the drawn 14, so plotting in the text colour, or changing it, would
  // show.
  d.console.setTextColor(6);
  // Code 3 draws two symbols: '=' fills columns 295 to 302 and '1' columns 303 to 310.
  d.draw(3, 295, 162);
  for (int y = 0; y < console::kScreenHeight; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      bool lit = false;
      if (y >= 162 && y < 178 && x >= 295 && x < 303) lit = fontLit('=', x - 295, y - 162);
      if (y >= 162 && y < 178 && x >= 303 && x < 311) lit = fontLit('1', x - 303, y - 162);
      ASSERT_EQ(drill::pixelAt(d.screen(), x, y), lit ? 14 : 0) << x << "," << y;
    }
  }
  EXPECT_EQ(d.screen().textColor(), 6) << "DrawGlyph leaves the text colour alone";
}

TEST(Glyphs, DrawingOverASymbolMergesWithIt) {
  SKIP_UNLESS_BUILT_IN_FONT();
  Captured d;
  d.console.clearScreen();
  d.console.fillBox(100, 100, 107, 115, 3);  // background that must survive under the symbols
  // The box is exactly one 8x16 cell. Drawing '0' over '1' must keep the pixels of both, and
  // colour 3 must remain where neither is lit.
  d.draw(1, 100, 100);
  d.draw(0, 100, 100);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 16; ++y) {
      const bool lit = fontLit('0', x, y) || fontLit('1', x, y);
      EXPECT_EQ(drill::pixelAt(d.screen(), 100 + x, 100 + y), lit ? 14 : 3) << x << "," << y;
    }
  }
}

}  // namespace
