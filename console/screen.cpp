// The graphics screen: its palette, the text grid with its cursor, and the printing of texts and
// numbers into the image.
#include "console/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The exact decimal expansion of a finite non-negative float: its digits, the first never 0 but
// for zero, and the power of ten of the first. The float is m × 2^e with a whole m below 2^24;
// for e ≥ 0 that is the whole number m × 2^e, and for e < 0 it is m × 5^-e with the point -e
// digits from its end. Worked out in limbs of nine decimal digits, the lowest first: at most
// 172 factors of 5 (the smallest subnormal) or 104 of 2 (the largest float).
struct ExactDecimal {
  std::string digits;
  int exponent;
};

ExactDecimal exactDecimal(float magnitude) {
  if (magnitude == 0.0f) return {"0", 0};
  constexpr std::uint32_t kLimb = 1'000'000'000;
  int binaryExponent = 0;
  const float fraction = std::frexp(magnitude, &binaryExponent);
  const auto whole = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
  binaryExponent -= 24;
  std::vector<std::uint32_t> limbs{whole % kLimb, whole / kLimb};
  const std::uint64_t factor = binaryExponent >= 0 ? 2 : 5;
  for (int i = std::abs(binaryExponent); i > 0; --i) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = limb * factor + carry;
      limb = static_cast<std::uint32_t>(product % kLimb);
      carry = product / kLimb;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
  }
  while (limbs.back() == 0) limbs.pop_back();
  std::string digits = std::to_string(limbs.back());
  for (auto limb = limbs.rbegin() + 1; limb != limbs.rend(); ++limb) {
    const std::string part = std::to_string(*limb);
    digits.append(9 - part.size(), '0');
    digits += part;
  }
  const int pointFromEnd = binaryExponent < 0 ? -binaryExponent : 0;
  return {digits, static_cast<int>(digits.size()) - 1 - pointFromEnd};
}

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

  const ExactDecimal exact = exactDecimal(std::fabs(value));
  int leadingExponent = exact.exponent;  // the power of ten of the first digit
  const auto digitAt = [&exact](std::size_t at) {
    return at < exact.digits.size() ? exact.digits[at] - '0' : 0;
  };

  // Round to 7 significant digits, the 8th digit deciding (5 or more rounds up).
  long long digits = 0;
  for (std::size_t i = 0; i < 7; ++i) digits = digits * 10 + digitAt(i);
  if (digitAt(7) >= 5) ++digits;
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
    // E, its sign and at least two digits.
    const int shownExponent = exponent + n - 1;
    result += shownExponent < 0 ? "E-" : "E+";
    if (std::abs(shownExponent) < 10) result += '0';
    result += std::to_string(std::abs(shownExponent));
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
