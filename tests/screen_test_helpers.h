// Helpers shared by the screen, text and pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <utility>

#include "console/font.h"
#include "console/program_end.h"
#include "console/screen.h"

namespace console::testing {

// Runs the operation and expects it to stop the program with "Illegal function call".
template <typename Operation>
void expectIllegalFunctionCall(Operation operation) {
  try {
    operation();
    ADD_FAILURE() << "the operation did not stop the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.message, "Illegal function call");
  }
}

using Point = std::pair<int, int>;  // x, y

inline int pixelAt(const Screen& screen, int x, int y) {
  return screen.image()[static_cast<std::size_t>(y) * kScreenWidth + x];
}

// Every pixel whose colour is `colour`.
inline std::set<Point> pixelsOfColour(const Screen& screen, int colour) {
  std::set<Point> points;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (pixelAt(screen, x, y) == colour) points.insert({x, y});
    }
  }
  return points;
}

// Every pixel whose colour is not 0.
inline std::set<Point> litPixels(const Screen& screen) {
  std::set<Point> points;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (pixelAt(screen, x, y) != 0) points.insert({x, y});
    }
  }
  return points;
}

// True when the cell shows exactly the glyph of `code`: its set pixels in `colour`, others 0.
inline bool cellShows(const Screen& screen, int row, int column, std::uint8_t code, int colour) {
  const Glyph& glyph = kFont[code];
  for (int dy = 0; dy < kCellHeight; ++dy) {
    for (int dx = 0; dx < kCellWidth; ++dx) {
      const bool set = (glyph.rows[dy] & (0x80 >> dx)) != 0;
      const int actual =
          pixelAt(screen, (column - 1) * kCellWidth + dx, (row - 1) * kCellHeight + dy);
      if (actual != (set ? colour : 0)) return false;
    }
  }
  return true;
}

inline int glyphPixelCount(std::uint8_t code) {
  int count = 0;
  for (const std::uint8_t bits : kFont[code].rows) count += std::popcount(bits);
  return count;
}

// The 28 offsets of a circle of radius 5, row by row from the top.
inline std::set<Point> radiusFiveOffsets() {
  std::set<Point> offsets;
  for (int dx = -2; dx <= 2; ++dx) offsets.insert({dx, -5});
  offsets.insert({-3, -4});
  offsets.insert({3, -4});
  offsets.insert({-4, -3});
  offsets.insert({4, -3});
  for (int dy = -2; dy <= 2; ++dy) {
    offsets.insert({-5, dy});
    offsets.insert({5, dy});
  }
  offsets.insert({-4, 3});
  offsets.insert({4, 3});
  offsets.insert({-3, 4});
  offsets.insert({3, 4});
  for (int dx = -2; dx <= 2; ++dx) offsets.insert({dx, 5});
  return offsets;
}

// A screen already switched to graphics.
class GraphicsScreenTest : public ::testing::Test {
 protected:
  GraphicsScreenTest() { screen.enterGraphicsMode(); }
  Screen screen;
};

}  // namespace console::testing
