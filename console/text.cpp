// The console's text and number helpers, and the stop for arguments out of range.
#include "console/text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/program_end.h"

namespace console {

void illegalFunctionCall() {
  throw ProgramEnd{1, "Illegal function call"};
}

Text oneCharacterText(int code) {
  if (code < 0 || code > 255) illegalFunctionCall();
  return Text(1, static_cast<char>(code));
}

Text spaces(int count) {
  if (count < 0 || static_cast<std::size_t>(count) > kMaxTextLength) illegalFunctionCall();
  return Text(static_cast<std::size_t>(count), ' ');
}

Text partOfText(std::string_view text, int start, int length) {
  if (start < 1 || length < 0) illegalFunctionCall();
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= text.size()) return Text();
  return Text(text.substr(from, static_cast<std::size_t>(length)));
}

Text join(std::string_view a, std::string_view b) {
  if (a.size() + b.size() > kMaxTextLength) illegalFunctionCall();
  Text result;
  result.reserve(a.size() + b.size());
  result.append(a);
  result.append(b);
  return result;
}

bool textEquals(std::string_view a, std::string_view b) {
  return a == b;
}

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whole numbers of any size in 32-bit limbs, the lowest first, with no zero limb on top: what
// reading a decimal number exactly needs.
using Whole = std::vector<std::uint32_t>;

void multiplyAdd(Whole& whole, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& limb : whole) {
    const std::uint64_t product = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) whole.push_back(static_cast<std::uint32_t>(carry));
}

int bitLength(const Whole& whole) {
  if (whole.empty()) return 0;
  int bits = static_cast<int>(whole.size() - 1) * 32;
  for (std::uint32_t top = whole.back(); top != 0; top >>= 1) ++bits;
  return bits;
}

Whole shiftedLeft(const Whole& whole, int bits) {
  Whole result(static_cast<std::size_t>(bits / 32), 0);
  const int within = bits % 32;
  std::uint32_t carry = 0;
  for (const std::uint32_t limb : whole) {
    result.push_back(limb << within | carry);
    carry = within == 0 ? 0 : limb >> (32 - within);
  }
  if (carry != 0) result.push_back(carry);
  return result;
}

bool notBelow(const Whole& a, const Whole& b) {
  if (a.size() != b.size()) return a.size() > b.size();
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void subtract(Whole& a, const Whole& b) {  // a ≥ b
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t difference = std::int64_t{a[i]} - borrow - (i < b.size() ? b[i] : 0);
    borrow = difference < 0 ? 1 : 0;
    a[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
  }
  while (!a.empty() && a.back() == 0) a.pop_back();
}

// The value of a checked decimal span (digits, at most one point, an optional exponent) with a
// digit other than 0, rounded to the nearest float, halves to the even one; false when that is
// zero or beyond the largest float. Worked out exactly: the span is D × 10^E with D its digits,
// the quotient of D × 10^E (or D) by 1 (or 10^-E), scaled by a power of two to 25 bits, gives the
// float's 24 and the bit that decides the rounding, its remainder whether anything follows. Past
// 200 significant digits only whether any other than 0 follows counts: no two floats have a
// midpoint, where the rounding turns, with as many.
bool parseMagnitude(std::string_view span, float& magnitude) {
  constexpr int kKeptDigits = 200;
  std::string digits;
  long long exponent = 0;  // of the last digit kept
  bool seenPoint = false;
  bool nonZeroDropped = false;
  std::size_t at = 0;
  for (; at < span.size() && (isDigit(span[at]) || span[at] == '.'); ++at) {
    if (span[at] == '.') {
      seenPoint = true;
    } else if (digits.empty() && span[at] == '0') {
      if (seenPoint) --exponent;
    } else if (digits.size() < kKeptDigits) {
      digits += span[at];
      if (seenPoint) --exponent;
    } else {
      nonZeroDropped = nonZeroDropped || span[at] != '0';
      if (!seenPoint) ++exponent;
    }
  }
  if (nonZeroDropped) {  // a digit beyond the midpoints' that is not 0 stands for the rest
    digits += '1';
    --exponent;
  }
  if (at < span.size()) {  // the exponent: E or e, an optional sign, digits
    ++at;
    const bool negative = at < span.size() && span[at] == '-';
    if (at < span.size() && (span[at] == '-' || span[at] == '+')) ++at;
    long long written = 0;
    for (; at < span.size(); ++at) {
      if (written < 1'000'000) written = written * 10 + (span[at] - '0');
    }
    exponent += negative ? -written : written;
  }
  if (digits.empty()) return false;
  // The first digit's power of ten against the float's range (up to 3.4E+38, down to 1.4E-45,
  // half of which and less rounds to zero).
  const long long leading = exponent + static_cast<long long>(digits.size()) - 1;
  if (leading > 38) return false;
  if (leading < -46) return false;

  Whole numerator;
  for (const char digit : digits)
    multiplyAdd(numerator, 10, static_cast<std::uint32_t>(digit - '0'));
  Whole denominator{1};
  for (long long i = 0; i < exponent; ++i) multiplyAdd(numerator, 10, 0);
  for (long long i = 0; i < -exponent; ++i) multiplyAdd(denominator, 10, 0);

  // value = quotient × 2^-scale, the quotient of 25 bits, or fewer when its last bit would lie
  // below the subnormals' 2^-150.
  int scale = 25 - (bitLength(numerator) - bitLength(denominator));
  for (;;) {
    if (scale > 150) scale = 150;
    Whole rest = scale > 0 ? shiftedLeft(numerator, scale) : numerator;
    const Whole divisor = scale < 0 ? shiftedLeft(denominator, -scale) : denominator;
    std::uint32_t quotient = 0;
    for (int bit = 26; bit >= 0; --bit) {
      const Whole part = shiftedLeft(divisor, bit);
      if (notBelow(rest, part)) {
        subtract(rest, part);
        quotient |= std::uint32_t{1} << bit;
      }
    }
    if (quotient >= (std::uint32_t{1} << 25)) {
      --scale;
      continue;
    }
    if (quotient < (std::uint32_t{1} << 24) && scale < 150) {
      ++scale;
      continue;
    }
    std::uint32_t mantissa = quotient >> 1;
    const bool half = (quotient & 1) != 0;
    if (half && (!rest.empty() || (mantissa & 1) != 0)) ++mantissa;
    magnitude = std::ldexp(static_cast<float>(mantissa), 1 - scale);
    return magnitude != 0.0f && !std::isinf(magnitude);
  }
}

}  // namespace

float numericValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;

  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }

  // The number proper: digits with at most one point, then an optional exponent. Only this
  // checked span goes to the converter, so words such as "inf" or hexadecimal forms never count.
  const std::size_t numberStart = at;
  std::size_t digitCount = 0;
  bool anyNonZeroDigit = false;
  long long leadingExponent = 0;  // decimal exponent of the first non-zero digit, roughly
  bool seenPoint = false;
  bool seenNonZero = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (isDigit(c)) {
      ++digitCount;
      if (c != '0') {
        anyNonZeroDigit = true;
        seenNonZero = true;
      }
      if (!seenPoint && seenNonZero) ++leadingExponent;
      if (seenPoint && !seenNonZero) --leadingExponent;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;
    }
  }
  if (digitCount == 0) return 0.0f;
  std::size_t numberEnd = at;

  long long exponent = 0;
  if (at < text.size() && (text[at] == 'E' || text[at] == 'e')) {
    std::size_t exponentAt = at + 1;
    bool exponentNegative = false;
    if (exponentAt < text.size() && (text[exponentAt] == '+' || text[exponentAt] == '-')) {
      exponentNegative = text[exponentAt] == '-';
      ++exponentAt;
    }
    if (exponentAt < text.size() && isDigit(text[exponentAt])) {
      for (; exponentAt < text.size() && isDigit(text[exponentAt]); ++exponentAt) {
        if (exponent < 1'000'000) exponent = exponent * 10 + (text[exponentAt] - '0');
      }
      if (exponentNegative) exponent = -exponent;
      numberEnd = exponentAt;
    }
  }
  if (!anyNonZeroDigit) return negative ? -0.0f : 0.0f;

  float magnitude = 0.0f;
  if (!parseMagnitude(text.substr(numberStart, numberEnd - numberStart), magnitude)) {
    // Too large saturates at the largest number; too small is zero.
    magnitude = leadingExponent + exponent > 0 ? std::numeric_limits<float>::max() : 0.0f;
  }
  return negative ? -magnitude : magnitude;
}

long long roundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9.2e18;  // inside the range of long long; larger values saturate
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value <= -kLimit) return std::numeric_limits<long long>::min();
  const double below = std::floor(value);
  const double fraction = value - below;
  auto whole = static_cast<long long>(below);
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  return whole;
}

std::int16_t roundToInteger(float value) {
  if (std::isnan(value)) illegalFunctionCall();
  const long long whole = roundHalfEven(value);
  if (whole < std::numeric_limits<std::int16_t>::min() ||
      whole > std::numeric_limits<std::int16_t>::max()) {
    illegalFunctionCall();
  }
  return static_cast<std::int16_t>(whole);
}

float roundDown(float value) {
  return std::floor(value);
}

}  // namespace console
