// Texts and the small text and number helpers of the console.
//
// A text is a byte string of CP866 codes, 0 to 32767 bytes long. Helpers whose argument is out of
// range stop the program with "Illegal function call", as every console check does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp866.h"

namespace console {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32767;

// The text of the single byte `code`; fails if code lies outside 0..255.
Text oneCharacterText(int code);
// A text of `count` spaces; fails if count is negative or above the text limit.
Text spaces(int count);
// Up to `length` characters from 1-based position `start`; empty when start lies beyond the end.
// Fails if start < 1 or length < 0.
Text partOfText(std::string_view text, int start, int length);
// `a` followed by `b`; fails if the result would be longer than 32767 bytes.
Text join(std::string_view a, std::string_view b);
// Same length and same bytes.
bool textEquals(std::string_view a, std::string_view b);
// The decimal number that the text spells (leading blanks skipped, optional sign, digits, point,
// exponent); 0 when it spells none.
float numericValue(std::string_view text);
// The nearest 16-bit integer, halves to the even neighbour; fails outside -32768..32767.
std::int16_t roundToInteger(float value);
// The largest whole number not above the value.
float roundDown(float value);
// Rounds to the nearest integer, halves to the even neighbour, with no range check.
long long roundHalfEven(double value);

}  // namespace console
