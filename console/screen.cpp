// The graphics screen: its palette, the text grid with its cursor, and the printing of texts and
// numbers into the image.
#include "console/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/font.h"
#include "console/program_end.h"

namespace console {

namespace {

// A 6-bit palette intensity (0..63) on an 8-bit display: 21, 42 and 63 show as 85, 170 and 255.
constexpr Rgb fromSixBits(int red, int green, int blue) {
  return {static_cast<std::uint8_t>(red * 255 / 63), static_cast<std::uint8_t>(green * 255 / 63),
          static_cast<std::uint8_t>(blue * 255 / 63)};
}

// Bytes of one text row of the image: 16 pixel rows of the full screen width.
constexpr std::size_t kTextRowBytes = static_cast<std::size_t>(kScreenWidth) * kCellHeight;

}  // namespace

const std::array<Rgb, 16> kPalette = {
    fromSixBits(0, 0, 0),    fromSixBits(0, 0, 42),   fromSixBits(0, 42, 0),
    fromSixBits(0, 42, 42),  fromSixBits(42, 0, 0),   fromSixBits(42, 0, 42),
    fromSixBits(42, 21, 0),  fromSixBits(42, 42, 42), fromSixBits(21, 21, 21),
    fromSixBits(21, 21, 63), fromSixBits(21, 63, 21), fromSixBits(21, 63, 63),
    fromSixBits(63, 21, 21), fromSixBits(63, 21, 63), fromSixBits(63, 63, 21),
    fromSixBits(63, 63, 63)};

void Area::add(const Area& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

bool Screen::takeChanged() {
  if (changed_.empty()) return false;
  lastChange_ = changed_;
  changed_ = {};
  return true;
}

void Screen::enterGraphicsMode() {
  if (mode_ == ScreenMode::graphics) return;
  mode_ = ScreenMode::graphics;
  image_.fill(0);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  textColor_ = 15;
  markChanged();
}

// The image belongs to the graphics screen, so clearing and printing need it to be showing.
void Screen::clearScreen() {
  if (mode_ != ScreenMode::graphics) illegalFunctionCall();
  image_.fill(0);
  cursorRow_ = 1;
  cursorColumn_ = 1;
  markChanged();
}

void Screen::setTextColor(int colour) {
  if (colour < 0 || colour > 15) illegalFunctionCall();
  textColor_ = colour;
}

void Screen::moveCursor(int row, int column) {
  if (row < 1 || row > kTextRows || column < 1 || column > kTextColumns) illegalFunctionCall();
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Screen::hideCursor() {
  cursorVisible_ = false;
}

void Screen::printText(std::string_view text) {
  if (mode_ != ScreenMode::graphics) illegalFunctionCall();
  const auto room = static_cast<std::size_t>(kTextColumns + 1 - cursorColumn_);
  if (text.size() > room && cursorColumn_ != 1) lineBreak();
  for (const char character : text) {
    if (cursorColumn_ > kTextColumns) lineBreak();
    drawCharacter(static_cast<std::uint8_t>(character));
    ++cursorColumn_;
  }
}

void Screen::printLine(std::string_view text) {
  printText(text);
  lineBreak();
}

void Screen::printNumber(float value) {
  printText(numberText(value));
}

Text Screen::numberText(float value) {
  if (!std::isfinite(value)) illegalFunctionCall();

  // The exact decimal expansion of the value: a single-precision number has at most 112
  // significant decimal digits, so 120 after the point lose nothing.
  char exact[160];
  std::snprintf(exact, sizeof exact, "%.120e", std::fabs(static_cast<double>(value)));
  // exact is "d.ddd...e±XX".
  const char* exponentMark = std::strchr(exact, 'e');
  int leadingExponent = std::atoi(exponentMark + 1);  // the power of ten of the first digit

  // Round to 7 significant digits, the 8th digit deciding (5 or more rounds up).
  long long digits = exact[0] - '0';
  for (int i = 2; i <= 7; ++i) digits = digits * 10 + (exact[i] - '0');
  if (exact[8] >= '5') ++digits;
  if (digits == 10'000'000) {
    digits = 1'000'000;
    ++leadingExponent;
  }

  // D × 10^e with trailing zeros dropped; zero is D = "0", e = 0.
  Text mantissa;
  int exponent = 0;
  if (digits == 0) {
    mantissa.assign(1, '0');
  } else {
    exponent = leadingExponent - 6;
    while (digits % 10 == 0) {
      digits /= 10;
      ++exponent;
    }
    mantissa = std::to_string(digits);
  }
  const int n = static_cast<int>(mantissa.size());

  Text result = value < 0 ? "-" : " ";
  if (exponent >= -7 && exponent <= 7 && n + exponent <= 7) {
    const int before = n + exponent;  // digits before the point
    if (before <= 0) {
      result += '.';
      result.append(static_cast<std::size_t>(-before), '0');
      result += mantissa;
    } else if (before >= n) {
      result += mantissa;
      result.append(static_cast<std::size_t>(before - n), '0');
    } else {
      result.append(mantissa, 0, static_cast<std::size_t>(before));
      result += '.';
      result.append(mantissa, static_cast<std::size_t>(before));
    }
  } else {
    result += mantissa[0];
    if (n > 1) {
      result += '.';
      result.append(mantissa, 1);
    }
    const int shownExponent = exponent + n - 1;
    char exponentText[16];
    std::snprintf(exponentText, sizeof exponentText, "E%c%02d", shownExponent < 0 ? '-' : '+',
                  std::abs(shownExponent));
    result += exponentText;
  }
  result += ' ';
  return result;
}

// Column 1 of the next row; from the last row of the text window, or from row 30 below it, the
// window's rows 2..29 move up one text row instead and its last row becomes blank.
void Screen::lineBreak() {
  cursorColumn_ = 1;
  if (cursorRow_ < kTextWindowRows) {
    ++cursorRow_;
    return;
  }
  std::uint8_t* const window = image_.data();
  std::memmove(window, window + kTextRowBytes, kTextRowBytes * (kTextWindowRows - 1));
  std::memset(window + kTextRowBytes * (kTextWindowRows - 1), 0, kTextRowBytes);
  cursorRow_ = kTextWindowRows;
  markChanged({0, 0, kScreenWidth - 1, kTextWindowRows * kCellHeight - 1});
}

// The glyph replaces the whole cell: its set pixels in the text colour, all others colour 0.
void Screen::drawCharacter(std::uint8_t code) {
  const Glyph& glyph = kFont[code];
  const auto colour = static_cast<std::uint8_t>(textColor_);
  std::uint8_t* pixel = image_.data() + static_cast<std::size_t>(cursorRow_ - 1) * kTextRowBytes +
                        static_cast<std::size_t>(cursorColumn_ - 1) * kCellWidth;
  for (const std::uint8_t bits : glyph.rows) {
    for (int x = 0; x < kCellWidth; ++x) {
      pixel[x] = (bits & (0x80 >> x)) != 0 ? colour : 0;
    }
    pixel += kScreenWidth;
  }
  const int left = (cursorColumn_ - 1) * kCellWidth;
  const int top = (cursorRow_ - 1) * kCellHeight;
  markChanged({left, top, left + kCellWidth - 1, top + kCellHeight - 1});
}

}  // namespace console
