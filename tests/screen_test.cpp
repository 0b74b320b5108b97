// The graphics screen: switching to it, the palette, the cursor and printing texts and numbers.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "screen_test_helpers.h"

namespace console {
namespace {

using testing::cellShows;
using testing::expectIllegalFunctionCall;
using testing::glyphPixelCount;
using testing::GraphicsScreenTest;
using testing::pixelAt;

// Paints every pixel directly, without printing, so a test can start from a known colour and later
// tell pixels that printing wrote from pixels it left alone.
void fillImage(Screen& screen, std::uint8_t colour) {
  screen.image().fill(colour);
}

TEST(Palette, IsTheStandardSixteenColoursOnAnEightBitDisplay) {
  // The index works as bits: 4, 2 and 1 give red, green and blue at 170, and 8 adds 85 to all
  // three. Colour 12 is 8 + 4, so {255, 85, 85}. Colour 6 breaks the pattern: its green is 85
  // instead of 170.
  const Rgb expected[16] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                            {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                            {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                            {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  for (int colour = 0; colour < 16; ++colour) {
    EXPECT_EQ(kPalette[colour].red, expected[colour].red) << colour;
    EXPECT_EQ(kPalette[colour].green, expected[colour].green) << colour;
    EXPECT_EQ(kPalette[colour].blue, expected[colour].blue) << colour;
  }
}

TEST(EnterGraphicsMode, FirstSwitchGivesABlankScreenWhiteTextAndTheHomeCursor) {
  Screen screen;
  EXPECT_EQ(screen.mode(), ScreenMode::text);
  fillImage(screen, 7);  // whatever the image held must go
  // The colour and cursor are moved off the values checked below, so those checks pass only if the
  // switch itself sets them.
  screen.setTextColor(3);
  screen.moveCursor(12, 40);
  // Reading the flag also clears it, so the final check can only see a change made by the switch.
  screen.takeChanged();

  screen.enterGraphicsMode();

  EXPECT_EQ(screen.mode(), ScreenMode::graphics);
  EXPECT_EQ(testing::litPixels(screen).size(), 0u);
  EXPECT_EQ(screen.textColor(), 15);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_TRUE(screen.takeChanged());
}

TEST_F(GraphicsScreenTest, SecondSwitchChangesNothing) {
  screen.setTextColor(6);
  screen.moveCursor(5, 10);
  screen.printText("Hello");
  // A copy, not a reference: it must keep the old pixels while the screen is used further.
  const Image before = screen.image();
  screen.takeChanged();

  screen.enterGraphicsMode();

  EXPECT_EQ(screen.image(), before);
  EXPECT_EQ(screen.textColor(), 6);
  EXPECT_EQ(screen.cursorRow(), 5);
  // Five characters from column 10 leave the cursor at 15, and the second switch must not send it
  // home.
  EXPECT_EQ(screen.cursorColumn(), 15);
  EXPECT_FALSE(screen.takeChanged());
}

TEST_F(GraphicsScreenTest, ClearScreenAfterPrintingOnRowThirtyBlanksEverything) {
  screen.setTextColor(5);
  screen.moveCursor(30, 1);
  // Exactly 80 characters fill row 30 up to its last column. The cursor is then moved explicitly,
  // so no wrap or scroll takes place before the clearing.
  screen.printText(std::string(80, '#'));
  screen.moveCursor(1, 1);
  screen.printText("Top");
  screen.hideCursor();
  ASSERT_GT(testing::litPixels(screen).size(), 0u);

  screen.clearScreen();

  EXPECT_EQ(testing::litPixels(screen).size(), 0u);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // Clearing sends the cursor home but keeps the text colour and the hidden cursor, unlike the
  // first switch to graphics, which sets the colour to 15.
  EXPECT_EQ(screen.textColor(), 5);
  EXPECT_FALSE(screen.cursorVisible());
}

TEST_F(GraphicsScreenTest, HideCursorOnlyClearsTheFlag) {
  screen.printText("abc");
  const Image before = screen.image();
  EXPECT_TRUE(screen.cursorVisible());

  screen.hideCursor();

  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.image(), before);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 4);
}

TEST_F(GraphicsScreenTest, MoveCursorAcceptsTheWholeGridAndDrawsNothing) {
  // The four corners and a middle cell. Only the first element names std::pair; the element type
  // is deduced from it, and the bare braces are converted to that type.
  for (const auto& [row, column] : {std::pair{1, 1}, {30, 80}, {30, 1}, {1, 80}, {15, 40}}) {
    screen.moveCursor(row, column);
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
  }
  EXPECT_EQ(testing::litPixels(screen).size(), 0u);
}

TEST_F(GraphicsScreenTest, CharacterReplacesAllPixelsOfItsCell) {
  // A glyph without set pixels would make the colour check below meaningless.
  ASSERT_GT(glyphPixelCount('0'), 0);
  // With 9 everywhere, cellShows can succeed only if printing also writes 0 to the unset pixels of
  // the cell; it must not draw just the set ones.
  fillImage(screen, 9);
  screen.setTextColor(8);

  screen.printText("0");

  EXPECT_TRUE(cellShows(screen, 1, 1, '0', 8));
  // Outside the cell nothing changed.
  for (int y = 0; y < 17; ++y) EXPECT_EQ(pixelAt(screen, 8, y), 9);
  // Cell (1, 1) covers x 0..7 and y 0..15. The two loops follow the pixel column just right of it
  // and the pixel row just below it, including the corner (8, 16).
  for (int x = 0; x < 9; ++x) EXPECT_EQ(pixelAt(screen, x, 16), 9);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST_F(GraphicsScreenTest, EveryCharacterDrawsItsOwnGlyphInTheTextColour) {
  screen.setTextColor(11);
  for (int code = 32; code < 256; ++code) {
    // 80 codes go on each text row: code 32 lands at (1, 1), code 112 at (2, 1) and code 255 at
    // (3, 64). The explicit move places each character without relying on wrapping.
    screen.moveCursor(1 + (code - 32) / 80, 1 + (code - 32) % 80);
    screen.printText(oneCharacterText(code));
  }
  // Checked in a second pass, after all cells are drawn, so a character that damages a
  // neighbouring cell is noticed too.
  for (int code = 32; code < 256; ++code) {
    EXPECT_TRUE(cellShows(screen, 1 + (code - 32) / 80, 1 + (code - 32) % 80,
                          static_cast<std::uint8_t>(code), 11))
        << code;
  }
}

TEST_F(GraphicsScreenTest, TextColourAppliesToLaterCharactersOnly) {
  screen.setTextColor(2);
  screen.printText("A");
  screen.setTextColor(4);
  screen.printText("A");
  EXPECT_TRUE(cellShows(screen, 1, 1, 'A', 2));
  EXPECT_TRUE(cellShows(screen, 1, 2, 'A', 4));
}

TEST_F(GraphicsScreenTest, EnterOverUteukLeavesNoTrace) {
  const auto prefix = "Нажмите "_cp866;  // 8 characters: columns 20..27
  const auto suffix = " для ответа"_cp866;

  // The reference screen prints the three parts side by side, so no cell is written twice. The
  // tested screen first fills columns 28..32 with another five-letter word and then prints over
  // it. Equal images mean that no pixel of the first word is left.
  Screen expected;
  expected.enterGraphicsMode();
  expected.moveCursor(26, 20);
  expected.setTextColor(14);
  expected.printText(prefix);
  expected.setTextColor(12);
  expected.printText("Enter");
  expected.setTextColor(14);
  expected.printText(suffix);

  screen.moveCursor(26, 20);
  screen.setTextColor(14);
  screen.printText(join(join(prefix, "Утеук"_cp866), suffix));
  screen.moveCursor(26, 28);
  screen.setTextColor(12);
  screen.printText("Enter");

  EXPECT_EQ(screen.image(), expected.image());
  // "Enter" starts at column 28 and has five letters, so the cursor stops at 33, on the first
  // character of the suffix.
  EXPECT_EQ(screen.cursorColumn(), 33);
}

TEST_F(GraphicsScreenTest, SpacesEraseTheirCells) {
  fillImage(screen, 9);
  screen.moveCursor(26, 19);

  screen.printText(spaces(45));

  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      // Columns 19..63 of row 26 in pixels: x runs from 18 * 8 = 144 to 63 * 8 - 1 = 503, and y
      // from 25 * 16 = 400 to 415.
      const bool erased = x >= 144 && x <= 503 && y >= 400 && y <= 415;
      // ASSERT ends the test at the first wrong pixel; EXPECT could report a failure for each
      // pixel of the screen.
      ASSERT_EQ(pixelAt(screen, x, y), erased ? 0 : 9) << x << "," << y;
    }
  }
  EXPECT_EQ(screen.cursorRow(), 26);
  EXPECT_EQ(screen.cursorColumn(), 64);
}

TEST_F(GraphicsScreenTest, TextThatDoesNotFitStartsOnTheNextRowAsAWhole) {
  struct Case {
    int column;
    int length;
    int firstRow, firstColumn;  // where the first character lands
    int endRow, endColumn;      // the cursor afterwards
  };
  // A text stays on its row when column + length is at most 81: 71 + 10 fits, 72 + 10 does not.
  // Column 81 is where the cursor rests after a full row; the wrap waits for the next character.
  const Case cases[] = {
      {75, 10, 6, 1, 6, 11},   // room 6: moves as a whole
      {72, 10, 6, 1, 6, 11},   // room 9: still too long
      {71, 10, 5, 71, 5, 81},  // exactly fits: row full
      {80, 1, 5, 80, 5, 81},  {1, 80, 5, 1, 5, 81},
      {1, 85, 5, 1, 6, 6},    // longer than a row from column 1: breaks in the middle
      {40, 0, 5, 40, 5, 40},  // the empty text stays put
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << " length " << c.length);
    // Each case needs a blank image, because the pixel count at the end covers the whole screen.
    // Clearing leaves the text colour at 15.
    screen.clearScreen();
    screen.moveCursor(5, c.column);
    Text text;
    // The letters run from A to Z and start again, so neighbouring cells differ and a text shifted
    // by one cell is noticed.
    for (int i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);

    screen.printText(text);

    EXPECT_EQ(screen.cursorRow(), c.endRow);
    EXPECT_EQ(screen.cursorColumn(), c.endColumn);
    int row = c.firstRow;
    int column = c.firstColumn;
    for (int i = 0; i < c.length; ++i) {
      // Follows the break inside a long text. With 85 characters from column 1, character 80
      // (counted from 0) goes to row 6, column 1, and the last one to column 5, leaving the cursor
      // at 6.
      if (column == 81) {
        ++row;
        column = 1;
      }
      EXPECT_TRUE(cellShows(screen, row, column, static_cast<std::uint8_t>(text[i]), 15)) << i;
      ++column;
    }
    // Printed cells do not overlap and the rest is blank, so the lit pixels must number exactly
    // the sum of the glyphs' pixels. Any surplus would be a stray drawn elsewhere, such as on the
    // row the text moved away from.
    const int printedPixels = [&] {
      int sum = 0;
      for (const char ch : text) sum += glyphPixelCount(static_cast<std::uint8_t>(ch));
      return sum;
    }();
    EXPECT_EQ(static_cast<int>(testing::litPixels(screen).size()), printedPixels);
  }
}

TEST_F(GraphicsScreenTest, FullRowContinuesOnTheNextRow) {
  screen.moveCursor(5, 71);
  screen.printText("ABCDEFGHIJ");
  // Filling the last column must not move the cursor to row 6 yet; the "K" does that.
  ASSERT_EQ(screen.cursorColumn(), 81);

  screen.printText("K");

  EXPECT_TRUE(cellShows(screen, 6, 1, 'K', 15));
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 2);
}

TEST_F(GraphicsScreenTest, PrintLineMovesToTheNextRow) {
  struct Case {
    int row, column;
    Text text;
    int endRow;
  };
  const Case cases[] = {
      {1, 1, "abc", 2},
      {28, 5, "abc", 29},
      {5, 71, "ABCDEFGHIJ", 6},  // from a full row: one row down, not two
      {5, 75, "ABCDEFGHIJ", 7},  // moved to row 6 to fit, then the break
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " column " << c.column);
    screen.clearScreen();
    screen.moveCursor(c.row, c.column);
    // The column after the text if it stayed on its row: 71 + 10 = 81 still fits, while 75 + 10 =
    // 85 sends the text to column 1 of the next row.
    const int endColumn = c.column + static_cast<int>(c.text.size());
    const int printedRow = endColumn > 81 ? c.row + 1 : c.row;
    const int printedColumn = endColumn > 81 ? 1 : c.column;

    screen.printLine(c.text);

    EXPECT_EQ(screen.cursorRow(), c.endRow);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // No scroll: the text is where it was printed.
    EXPECT_TRUE(
        cellShows(screen, printedRow, printedColumn, static_cast<std::uint8_t>(c.text[0]), 15));
  }
}

// A line break on row 29 or 30 scrolls rows 2..29 up by one text row, graphics included.
TEST_F(GraphicsScreenTest, LineBreakOnTheLastRowsScrollsTheTextWindow) {
  for (const int row : {29, 30}) {
    SCOPED_TRACE(row);
    Image before{};
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        before[static_cast<std::size_t>(y) * kScreenWidth + x] =
            static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
      }
    }
    screen.image() = before;
    screen.setTextColor(13);
    screen.moveCursor(row, 3);

    // What the screen holds just before the scroll: the pattern with the "X" printed on it.
    Screen reference;
    // Given the same pattern, colour and position, but printed with printText, which adds no line
    // break, so this image stays unscrolled.
    reference.enterGraphicsMode();
    reference.image() = before;
    reference.setTextColor(13);
    reference.moveCursor(row, 3);
    reference.printText("X");
    const Image& beforeScroll = reference.image();

    screen.printLine("X");

    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        int expected;
        // Pixel rows 0..447 are text rows 1..28 and take what was 16 pixels lower, so the old row
        // 1 is lost. Pixel rows 448..463 are text row 29, now blank. From 464 on is text row 30,
        // outside the scrolled window.
        if (y < 448) {
          expected = beforeScroll[static_cast<std::size_t>(y + 16) * kScreenWidth + x];
        } else if (y < 464) {
          expected = 0;
        } else {
          expected = beforeScroll[static_cast<std::size_t>(y) * kScreenWidth + x];
        }
        ASSERT_EQ(pixelAt(screen, x, y), expected) << x << "," << y;
      }
    }
    // The cursor ends on row 29 for both starting rows, so after a break on row 30 it has moved
    // up.
    EXPECT_EQ(screen.cursorRow(), 29);
    EXPECT_EQ(screen.cursorColumn(), 1);
    // The "X" printed on row 29 has moved up to row 28; one printed on row 30 stays there.
    EXPECT_TRUE(cellShows(screen, row == 29 ? 28 : 30, 3, 'X', 13));
  }
}

TEST(NumberText, FollowsTheNumberFormat) {
  struct Case {
    float value;
    std::string_view text;
  };
  // Each text has a minus or a space in front and a space behind, and no zero before the point.
  // 9999999 is still written out while 10000000 takes the E form. Among small values, .0000015
  // needs seven decimals and stays plain, but 1.2E-07 would need eight.
  const Case cases[] = {
      {95.0f, " 95 "},
      {100.0f, " 100 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {-3.0f, "-3 "},
      {0.5f, " .5 "},
      {-0.25f, "-.25 "},
      {1.5e9f, " 1.5E+09 "},
      {1234567.0f, " 1234567 "},
      {12345678.0f, " 1.234568E+07 "},
      {12345665.0f, " 1.234567E+07 "},  // an 8th digit of 5 rounds up, even after a 6
      {1234566.5f, " 1234567 "},
      {1234567.5f, " 1234568 "},
      {1234567.375f, " 1234567 "},
      {0.12345675f, " .1234567 "},  // exactly .12345674633...: the 8th digit is 4
      {1.2345675f, " 1.234568 "},   // exactly 1.23456752...: the 8th digit is 5
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {1000000.0f, " 1000000 "},
      {123.456f, " 123.456 "},
      {0.1f, " .1 "},
      {1.0f / 3.0f, " .3333333 "},
      {2.0f / 3.0f, " .6666667 "},
      {0.001f, " .001 "},
      {0.0000001f, " .0000001 "},
      {0.0000015f, " .0000015 "},
      {0.00000012f, " 1.2E-07 "},
      {0.00000001f, " 1E-08 "},
      {-1.5e-20f, "-1.5E-20 "},
      {std::numeric_limits<float>::max(), " 3.402823E+38 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45 "},
      {95.83333f, " 95.83333 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Screen::numberText(c.value), c.text) << c.value;
  }
}

// The 7 digits shown and their power of ten, read from the C library's exact expansion of the
// value ("%.120e" loses no digit of a float): the first 7 digits, plus one when the 8th is 5 or
// more. Against that, the digits and exponent that numberText shows (point and E form alike).
TEST(NumberText, ShowsTheExactValueRoundedAtTheEighthDigit) {
  // Reads a shown text back as a whole number and a power of ten. "-1.5E-20 " gives digits 15 with
  // one after the point, so the exponent is -20 - 1 = -21. Reading starts at index 1 because index
  // 0 holds the sign or its space.
  const auto shown = [](const std::string& text, long long& digits, int& exponent) {
    digits = 0;
    exponent = 0;
    int afterPoint = 0;
    bool seenPoint = false;
    std::size_t at = 1;
    for (; at < text.size() && text[at] != 'E' && text[at] != ' '; ++at) {
      if (text[at] == '.') {
        seenPoint = true;
      } else {
        digits = digits * 10 + (text[at] - '0');
        if (seenPoint) ++afterPoint;
      }
    }
    if (at < text.size() && text[at] == 'E') exponent = std::atoi(text.c_str() + at + 1);
    exponent -= afterPoint;
    // Dropping trailing zeros gives each value a single form, so " 100 " becomes 1 with exponent
    // 2, whichever notation was used. Zero has to be excluded, or the loop would never end.
    while (digits != 0 && digits % 10 == 0) {
      digits /= 10;
      ++exponent;
    }
  };
  // In the expansion exact[0] is the first digit, exact[1] the point, exact[2] to exact[7] the
  // next six digits and exact[8] the eighth. Seven digits read as a whole number lower the
  // exponent by 6: 95 gives 9500000 with -5, then 95 with 0. The sign is removed first so that
  // these positions hold.
  const auto reference = [](float value, long long& digits, int& exponent) {
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(value)));
    const int first = std::atoi(std::strchr(exact, 'e') + 1);
    digits = exact[0] - '0';
    for (int i = 2; i <= 7; ++i) digits = digits * 10 + (exact[i] - '0');
    exponent = first - 6;
    // A carry out of 9999999 gives 10000000, which the loop below reduces to 1 while raising the
    // exponent by 7.
    if (exact[8] >= '5') ++digits;
    while (digits != 0 && digits % 10 == 0) {
      digits /= 10;
      ++exponent;
    }
    // Zero skips the loop above and would keep the exponent -6, while its shown text " 0 " reads
    // back with exponent 0.
    if (digits == 0) exponent = 0;
  };
  // Bit patterns spread over every exponent of the finite floats, subnormals included, and the
  // neighbours of powers of ten, where the first digit and the rounding change.
  std::vector<float> values;
  // A fixed start value makes every run test the same numbers, so a failure can be repeated. The
  // unsigned arithmetic wraps around by definition.
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1664525u + 1013904223u;
    // The remainder stays below the bit pattern of infinity, so each result is a finite float
    // without a sign bit; negative values are added in the checking loop.
    const std::uint32_t bits = state % 0x7F800000u;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    values.push_back(value);
  }
  for (int power = -45; power <= 38; ++power) {
    const float ten = std::pow(10.0f, static_cast<float>(power));
    values.push_back(std::nextafter(ten, 0.0f));
    values.push_back(ten);
    values.push_back(std::nextafter(ten, std::numeric_limits<float>::infinity()));
  }
  for (const float value : values) {
    if (!std::isfinite(value)) continue;
    for (const float signedValue : {value, -value}) {
      const std::string text = Screen::numberText(signedValue);
      // Negative zero is not less than 0, so it must be shown with a space in front, like positive
      // zero.
      ASSERT_EQ(text[0], signedValue < 0 ? '-' : ' ') << text;
      long long digits, expectedDigits;
      int exponent, expectedExponent;
      shown(text, digits, exponent);
      reference(signedValue, expectedDigits, expectedExponent);
      ASSERT_EQ(digits, expectedDigits) << signedValue << " shown as '" << text << "'";
      ASSERT_EQ(exponent, expectedExponent) << signedValue << " shown as '" << text << "'";
    }
  }
}

TEST_F(GraphicsScreenTest, PrintNumberPrintsItsTextAfterTheLabel) {
  screen.setTextColor(6);
  screen.moveCursor(10, 16);
  const auto label = "Процент усвоенности материала = "_cp866;
  // The conversion yields one byte per character, so size() counts columns: 16 + 32 = 48.
  ASSERT_EQ(label.size(), 32u);
  screen.printText(label);
  ASSERT_EQ(screen.cursorColumn(), 48);

  screen.printNumber(95.0f);
  screen.printText("%");

  // Column 47 is the label's own last space and column 48 the space in the number's sign position.
  // The space after the number fills column 51, which pushes the percent sign to 52.
  EXPECT_TRUE(cellShows(screen, 10, 47, ' ', 6));
  EXPECT_TRUE(cellShows(screen, 10, 48, ' ', 6));
  EXPECT_TRUE(cellShows(screen, 10, 49, '9', 6));
  EXPECT_TRUE(cellShows(screen, 10, 50, '5', 6));
  EXPECT_TRUE(cellShows(screen, 10, 51, ' ', 6));
  EXPECT_TRUE(cellShows(screen, 10, 52, '%', 6));
  EXPECT_EQ(screen.cursorColumn(), 53);
}

TEST_F(GraphicsScreenTest, PrintNumberMovesTheWholeTextWhenItDoesNotFit) {
  screen.moveCursor(4, 78);  // room 3 for the 4 characters " 95 "
  screen.printNumber(95.0f);
  // The number's leading space moves along and takes column 1, so the 9 stands in column 2 and the
  // trailing space in column 4.
  EXPECT_TRUE(cellShows(screen, 5, 2, '9', 15));
  EXPECT_TRUE(cellShows(screen, 5, 3, '5', 15));
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 5);
  EXPECT_EQ(testing::litPixels(screen).size(),
            static_cast<std::size_t>(glyphPixelCount('9') + glyphPixelCount('5')));
}

TEST_F(GraphicsScreenTest, TakeChangedReportsImageChangesOnce) {
  // Clears the flag first, so that the colour, cursor position and visibility calls below are
  // judged alone: none of them counts as an image change.
  screen.takeChanged();
  screen.setTextColor(3);
  screen.moveCursor(2, 2);
  screen.hideCursor();
  EXPECT_FALSE(screen.takeChanged());
  screen.printText("a");
  EXPECT_TRUE(screen.takeChanged());
  EXPECT_FALSE(screen.takeChanged());
  screen.clearScreen();
  EXPECT_TRUE(screen.takeChanged());
  screen.moveCursor(29, 1);
  // The empty text draws nothing, but the line break on row 29 scrolls, and that is reported as a
  // change even though the screen was blank.
  screen.printLine("");
  EXPECT_TRUE(screen.takeChanged());
}

TEST_F(GraphicsScreenTest, ArgumentsOutOfRangeStopTheProgramAndChangeNothing) {
  screen.setTextColor(7);
  screen.moveCursor(3, 4);
  // The values just outside each range: colours are 0..15, rows 1..30 and columns 1..80. Column 81
  // is refused here although printing a full row leaves the cursor there.
  expectIllegalFunctionCall([&] { screen.setTextColor(16); });
  expectIllegalFunctionCall([&] { screen.setTextColor(-1); });
  expectIllegalFunctionCall([&] { screen.moveCursor(0, 1); });
  expectIllegalFunctionCall([&] { screen.moveCursor(31, 1); });
  expectIllegalFunctionCall([&] { screen.moveCursor(1, 0); });
  expectIllegalFunctionCall([&] { screen.moveCursor(1, 81); });
  expectIllegalFunctionCall([&] { screen.printNumber(std::numeric_limits<float>::infinity()); });
  expectIllegalFunctionCall([&] { screen.printNumber(std::nanf("")); });
  // Checked once after all the refused calls: none of them may have altered the colour, the cursor
  // or the image before stopping.
  EXPECT_EQ(screen.textColor(), 7);
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cursorColumn(), 4);
  EXPECT_EQ(testing::litPixels(screen).size(), 0u);
}

// The image is the graphics screen's: nothing can be drawn into it before the switch.
TEST(TextScreen, ClearingAndPrintingStopTheProgram) {
  Screen screen;
  expectIllegalFunctionCall([&] { screen.clearScreen(); });
  expectIllegalFunctionCall([&] { screen.printText("a"); });
  // Even the empty text is refused in text mode, though in graphics mode it is accepted and draws
  // nothing.
  expectIllegalFunctionCall([&] { screen.printText(""); });
  expectIllegalFunctionCall([&] { screen.printLine("a"); });
  expectIllegalFunctionCall([&] { screen.printNumber(1.0f); });
  EXPECT_EQ(screen.mode(), ScreenMode::text);
  EXPECT_EQ(testing::litPixels(screen).size(), 0u);
  EXPECT_FALSE(screen.takeChanged());
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

}  // namespace
}  // namespace console
