// The console's text and number helpers, and the stop for arguments out of range.
#include "console/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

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

// The value of a checked decimal span (digits, at most one point, an optional exponent), rounded
// to the nearest float; false when it lies outside the range of float. Standard libraries without
// the floating-point std::from_chars (the one of the web build) use the C library's strtof, which
// reads the same span the same way in the "C" locale the program never leaves.
bool parseMagnitude(std::string_view span, float& magnitude) {
#if defined(__cpp_lib_to_chars)
  return std::from_chars(span.data(), span.data() + span.size(), magnitude).ec !=
         std::errc::result_out_of_range;
#else
  const std::string copy(span);
  errno = 0;
  magnitude = std::strtof(copy.c_str(), nullptr);
  if (errno != ERANGE) return true;
  // strtof also reports a result that is merely subnormal; only zero and infinity are out.
  return magnitude != 0.0f && !std::isinf(magnitude);
#endif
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
