// The embedded 8x16 font and its code page: a glyph for every code, every character of the
// screens at its CP866 code, the drawn symbols' bitmaps, and the shapes of the two pointer
// symbols.
#include "console/font.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/cp866.h"
#include "expected.h"

namespace console {
namespace {

bool blank(const Glyph& glyph) {
  return std::all_of(glyph.rows.begin(), glyph.rows.end(),
                     [](std::uint8_t row) { return row == 0; });
}

TEST(Font, EveryCodeHasAGlyphButTheTwoBlankCharacters) {
  for (int code = 1; code <= 255; ++code) {
    const bool blankCharacter = code == 32 || code == 255;  // the space and the no-break space
    EXPECT_EQ(blank(kFont[code]), blankCharacter) << "code " << code;
  }
}

// A swap of two codes in the code page would still draw the same pictures, but send other bytes.
TEST(Font, EveryLetterOfTheScreensHasItsCp866Code) {
  for (const expected::CodeOf& entry : expected::kCp866Codes) {
    EXPECT_EQ(cp866FromUnicode(entry.character), entry.code)
        << "U+" << std::hex << int(entry.character);
    EXPECT_EQ(kCp866ToUnicode[entry.code], entry.character) << "code " << entry.code;
  }
  for (int code = 32; code <= 126; ++code) EXPECT_EQ(kCp866ToUnicode[code], char32_t(code));
}

// The drawn symbols take the font's shapes: a swap of two glyphs would change every exercise.
TEST(Font, DrawnSymbolsHaveTheirBitmaps) {
#if !TRAINER_FONT_IS_BUILT_IN
  GTEST_SKIP() << "the bitmaps are the built-in font's";
#endif
  for (const expected::SymbolBitmap& symbol : expected::kSymbolBitmaps) {
    EXPECT_EQ(kFont[static_cast<unsigned char>(symbol.character)].rows, symbol.rows)
        << "'" << symbol.character << "'";
  }
}

// Leftmost (bit 7 = column 0) and rightmost lit column of a row.
int firstColumn(std::uint8_t row) {
  int column = 0;
  while ((row & (0x80 >> column)) == 0) ++column;
  return column;
}
int lastColumn(std::uint8_t row) {
  int column = 7;
  while ((row & (0x80 >> column)) == 0) --column;
  return column;
}

// Code 16 points right and code 17 left: every lit row is one unbroken run from a straight back
// edge, and the run is longest in the middle row of the glyph, shorter towards both ends.
TEST(Font, PointersOfCodes16And17FaceRightAndLeft) {
  struct Case {
    int code;
    bool right;
  };
  for (const Case c : {Case{16, true}, Case{17, false}}) {
    const Glyph& glyph = kFont[c.code];
    int back = -1;
    int longest = 0, longestRow = -1, firstRow = -1, lastRow = -1;
    for (int y = 0; y < 16; ++y) {
      const std::uint8_t row = glyph.rows[y];
      if (row == 0) continue;
      const int first = firstColumn(row), last = lastColumn(row);
      const int length = last - first + 1;
      EXPECT_EQ(row, static_cast<std::uint8_t>((0xFF >> first) & (0xFF << (7 - last))))
          << "code " << c.code << " row " << y << " is not one run";
      const int edge = c.right ? first : last;
      if (back < 0) back = edge;
      EXPECT_EQ(edge, back) << "code " << c.code << " row " << y << " leaves the back edge";
      if (length > longest) longest = length, longestRow = y;
      if (firstRow < 0) firstRow = y;
      lastRow = y;
    }
    ASSERT_GE(longestRow, 0) << "code " << c.code << " is blank";
    EXPECT_GE(longest, 4) << "code " << c.code;
    EXPECT_GT(longestRow, firstRow) << "code " << c.code << " has no point";
    EXPECT_LT(longestRow, lastRow) << "code " << c.code << " has no point";
    const std::uint8_t top = glyph.rows[firstRow], bottom = glyph.rows[lastRow];
    EXPECT_LT(lastColumn(top) - firstColumn(top) + 1, longest) << "code " << c.code;
    EXPECT_LT(lastColumn(bottom) - firstColumn(bottom) + 1, longest) << "code " << c.code;
  }
}

}  // namespace
}  // namespace console
