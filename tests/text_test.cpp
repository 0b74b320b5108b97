// The text and number helpers of the console.
#include "console/text.h"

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

using testing::expectIllegalFunctionCall;

TEST(IllegalFunctionCall, StopsWithExitCodeOneAndTheMessage) {
  // The return in the handler is the only way to pass; a call that comes back normally falls
  // through to FAIL.
  try {
    illegalFunctionCall();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, 1);
    EXPECT_EQ(end.message, "Illegal function call");
    return;
  }
  FAIL() << "no ProgramEnd thrown";
}

TEST(OneCharacterText, IsTheSingleByteOfTheCode) {
  for (const int code : {0, 9, 13, 27, 34, 48, 127, 128, 240, 252, 255}) {
    const Text text = oneCharacterText(code);
    ASSERT_EQ(text.size(), 1u) << code;
    // Plain char may be signed, in which case code 255 would compare as -1 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(text[0]), code);
  }
}

TEST(Spaces, GivesThatManySpaces) {
  EXPECT_EQ(spaces(0), "");
  EXPECT_EQ(spaces(1), " ");
  EXPECT_EQ(spaces(45), std::string(45, ' '));
  // 32767 is the longest text allowed; 32768 is refused in the TextHelpers test below.
  EXPECT_EQ(spaces(32767).size(), 32767u);
}

TEST(PartOfText, TakesUpToLengthCharactersFromStart) {
  struct Case {
    std::string_view text;
    int start, length;
    std::string_view expected;
  };
  // Positions count from 1: start 2 of "Hello" gives "ello". A length past the end is cut to what
  // is there, and a start past the end gives empty text instead of stopping.
  const Case cases[] = {
      {"Hello", 1, 3, "Hel"}, {"Hello", 2, 100, "ello"}, {"Hello", 5, 1, "o"}, {"Hello", 6, 1, ""},
      {"Hello", 100, 0, ""},  {"Hello", 3, 0, ""},       {"", 1, 5, ""},       {"01&=?", 3, 1, "&"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(partOfText(c.text, c.start, c.length), c.expected)
        << c.text << " " << c.start << " " << c.length;
  }
}

// The limit applies to the joined length: 32000 + 767 = 32767 still fits, while one character more
// makes 32768 and stops.
TEST(Join, PutsTheSecondTextAfterTheFirstUpToTheTextLimit) {
  EXPECT_EQ(join("Ent", "er"), "Enter");
  EXPECT_EQ(join("", ""), "");
  EXPECT_EQ(join(std::string(32000, 'a'), std::string(767, 'b')).size(), 32767u);
  expectIllegalFunctionCall([] { join(std::string(32000, 'a'), std::string(768, 'b')); });
}

TEST(TextEquals, IsExactLengthAndBytes) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // There is no padding, trimming or case folding. The zero byte needs its explicit length,
  // because a view made from the bare literal would end before it and be empty.
  const Case cases[] = {
      {"1", "1", true},
      {"1", "1 ", false},
      {"1", "", false},
      {"", "", true},
      {"a", "A", false},
      {" 1", "1", false},
      {"Ё"_cp866, "ё"_cp866, false},
      {"Утеук"_cp866, "Утеук"_cp866, true},
      {std::string_view("\0", 1), "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textEquals(c.a, c.b), c.equal) << "'" << c.a << "' vs '" << c.b << "'";
  }
}

TEST(NumericValue, ReadsTheDecimalNumberTheTextSpells) {
  struct Case {
    std::string_view text;
    float expected;
  };
  // The longest leading part that forms a number counts and the rest is ignored: "1e+" has no
  // exponent digits, so it reads as 1. Text with no number in front gives 0, including the "inf",
  // "nan" and hexadecimal forms that strtof would accept. Too large a value is held at the largest
  // float. Near 123456789 floats lie 8 apart, so the nearest one is 123456792.
  const Case cases[] = {
      {"0", 0.0f},
      {"1", 1.0f},
      {"  12", 12.0f},
      {"\t7", 7.0f},
      {"-3.5", -3.5f},
      {"+2", 2.0f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"1.5E3", 1500.0f},
      {"1e-2", 0.01f},
      {"2E+2", 200.0f},
      {"12abc", 12.0f},
      {"3 4", 3.0f},
      {"1e", 1.0f},
      {"1e+", 1.0f},
      {"007", 7.0f},
      {"0.000", 0.0f},
      {"0.1", 0.1f},
      {"abc", 0.0f},
      {"", 0.0f},
      {"-", 0.0f},
      {".", 0.0f},
      {"inf", 0.0f},
      {"nan", 0.0f},
      {"0x10", 0.0f},
      {"1e99", std::numeric_limits<float>::max()},
      {"-1e99", -std::numeric_limits<float>::max()},
      {"1e-99", 0.0f},
      {"123456789", 123456792.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(numericValue(c.text), c.expected) << "'" << c.text << "'";
  }
}

// Against the C library's strtof, which rounds every decimal number to the nearest float, halves
// to even: numbers spread over the floats' whole range and beyond it, the midpoints between
// neighbouring floats (exactly, and a digit above and below, far down), long runs of digits and
// numbers written with points and exponents. Beyond the largest float the value is the largest;
// what rounds to zero is zero.
TEST(NumericValue, RoundsToTheNearestFloatAsTheCLibraryDoes) {
  std::vector<std::string> texts;
  // A fixed seed gives the same texts in every run, so a failure can be repeated.
  std::uint32_t state = 2024;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return state >> 8;
  };
  char buffer[400];
  for (int i = 0; i < 4000; ++i) {
    // Random digits with a random exponent, from 1 to 30 digits.
    std::string digits;
    const int count = 1 + static_cast<int>(next() % 30);
    for (int d = 0; d < count; ++d) digits += static_cast<char>('0' + next() % 10);
    // Runs from -65 to 44, which with up to 30 digits reaches values that round to zero as well as
    // values beyond the largest float.
    const int exponent = static_cast<int>(next() % 110) - 65;
    texts.push_back(digits + "e" + std::to_string(exponent));
    texts.push_back("0." + digits + "E" + std::to_string(exponent + 3));
    // The point goes in the middle of the digits. A single digit has an empty first half, which
    // gives a text such as ".7".
    texts.push_back(digits.substr(0, static_cast<std::size_t>(count) / 2) + "." +
                    digits.substr(static_cast<std::size_t>(count) / 2));
  }
  for (int i = 0; i < 4000; ++i) {
    // The midpoint of a float and the next one up, exact in double, written out in full.
    const std::uint32_t bits = next() % 0x7F7FFFFFu;
    float low, high;
    std::memcpy(&low, &bits, sizeof low);
    high = std::nextafter(low, std::numeric_limits<float>::infinity());
    // Neighbouring floats have 24-bit significands, so their sum fits easily in a double's 53 bits
    // and halving it loses nothing.
    const double middle = (static_cast<double>(low) + static_cast<double>(high)) / 2;
    // The midpoint is a whole multiple of 2^-150, so it has at most 150 decimal places, and this
    // format prints it without rounding.
    std::snprintf(buffer, sizeof buffer, "%.150e", middle);
    std::string exact = buffer;
    texts.push_back(exact);
    // Just above it: a 1 far behind its last digit.
    const std::size_t mark = exact.find('e');
    // The extra digits go in before the exponent: 1.5e-40 would become 1.5, sixty zeros, 1, e-40.
    // A reader that stops looking at digits too early sees an exact tie and may round the wrong
    // way.
    std::string above = exact.substr(0, mark) + std::string(60, '0') + "1" + exact.substr(mark);
    texts.push_back(above);
    // Just below it: its digits cut off a little before the end, where they are not all 0.
    std::string mantissa = exact.substr(0, mark);
    while (mantissa.size() > 2 && mantissa.back() == '0') mantissa.pop_back();
    // The zeros were stripped first so that the last digit can be lowered without a borrow: 1.250
    // becomes 1.25, then 1.24, and with the nines behind it 1.24999..., just below the midpoint.
    mantissa.back() = static_cast<char>(mantissa.back() - 1);
    texts.push_back(mantissa + std::string(30, '9') + exact.substr(mark));
  }
  // The edges: the largest float and the midpoint above it, the smallest subnormal and half of
  // it, and long runs of digits.
  for (const char* text :
       {"3.4028234663852886e38", "3.4028235677973366e38", "3.4028235677973365e38",
        "3.40282356779733661637539395458142568448e38", "1.401298464324817e-45",
        "7.006492321624085e-46", "7.006492321624086e-46", "7.0064923216240854e-46", "1e-46", "1e39",
        "0.0000000000000000000000000000000000000000000014"}) {
    texts.emplace_back(text);
  }
  texts.push_back(std::string(300, '9'));
  texts.push_back("0." + std::string(300, '3'));
  // The digits alone are about 1e251, far beyond a float, but the exponent brings the value back
  // to about 10. Overflow may therefore be judged only after the exponent is applied.
  texts.push_back("1" + std::string(250, '0') + "1e-250");
  texts.push_back("0." + std::string(44, '0') +
                  "7006492321624085354618647916449580656401309709382578" +
                  "858785341419448955413429303e0");
  for (const std::string& text : texts) {
    const float expected = std::strtof(text.c_str(), nullptr);
    const float value = numericValue(text);
    // Here the two differ on purpose: strtof gives infinity where numericValue stays at the
    // largest float. None of the texts is negative, so only the positive limit can occur.
    if (std::isinf(expected)) {
      ASSERT_EQ(value, std::numeric_limits<float>::max()) << text;
    } else {
      ASSERT_EQ(value, expected) << text;
    }
  }
}

TEST(RoundToInteger, GoesToTheNearestWithHalvesToEven) {
  struct Case {
    float value;
    int expected;
  };
  // 0.49999997 catches rounding done by adding 0.5 in float, where the sum itself rounds up to 1.
  // At the lower edge -32768.5 is a tie that goes to the even -32768 and so stays in range.
  const Case cases[] = {
      {2.5f, 2},         {3.5f, 4},         {-2.5f, -2},         {-3.5f, -4},         {0.5f, 0},
      {1.5f, 2},         {0.49999997f, 0},  {2.5000002f, 3},     {-0.6f, -1},         {7.0f, 7},
      {32767.0f, 32767}, {32767.4f, 32767}, {-32768.0f, -32768}, {-32768.5f, -32768}, {-0.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roundToInteger(c.value), c.expected) << c.value;
  }
}

TEST(RoundToInteger, StopsOutsideTheSixteenBitRange) {
  // The range is checked on the rounded value: 32767.5 is a tie that goes to the even 32768, one
  // too many. NaN compares false with everything, so a check that looks only for values outside
  // the limits would let it through.
  for (const float value :
       {32767.5f, 32768.0f, -32768.6f, -40000.0f, 1e20f, std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(value);
    expectIllegalFunctionCall([value] { roundToInteger(value); });
  }
}

TEST(RoundDown, GivesTheLargestWholeNumberNotAbove) {
  struct Case {
    float value, expected;
  };
  // Down means towards minus infinity, not towards zero, so -0.5 gives -1. The result stays a
  // float, which lets 1e10 through although it exceeds a 32-bit integer.
  const Case cases[] = {{95.83f, 95.0f}, {95.0f, 95.0f}, {0.99f, 0.0f},
                        {-0.5f, -1.0f},  {-3.0f, -3.0f}, {1e10f, 1e10f}};
  for (const Case& c : cases) {
    EXPECT_EQ(roundDown(c.value), c.expected) << c.value;
  }
  // Percentages of the results screen: 23 of 24 solved is 95.83...
  EXPECT_EQ(roundDown(23.0f / 24.0f * 100.0f), 95.0f);
}

TEST(RoundHalfEven, HasNoRangeLimitOfItsOwn) {
  struct Case {
    double value;
    long long expected;
  };
  // Ties go to even here too, but -70000.5 is accepted where roundToInteger would stop. Values
  // beyond long long are held at its limits, since converting them directly would be undefined.
  const Case cases[] = {{0.5, 0},
                        {1.5, 2},
                        {-0.5, 0},
                        {-1.5, -2},
                        {2.4999999, 2},
                        {2.5000001, 3},
                        {1e10 + 0.5, 10'000'000'000},
                        {-70000.5, -70000},
                        {1e30, std::numeric_limits<long long>::max()},
                        {-1e30, std::numeric_limits<long long>::min()}};
  for (const Case& c : cases) {
    EXPECT_EQ(roundHalfEven(c.value), c.expected) << c.value;
  }
}

// Most of these values lie just past an accepted one: codes run from 0 to 255, counts of spaces
// from 0 to 32767, and positions start at 1. A length of 0 is allowed, so only a negative one
// stops.
TEST(TextHelpers, StopOnArgumentsOutOfRange) {
  expectIllegalFunctionCall([] { oneCharacterText(-1); });
  expectIllegalFunctionCall([] { oneCharacterText(256); });
  expectIllegalFunctionCall([] { spaces(-1); });
  expectIllegalFunctionCall([] { spaces(32768); });
  expectIllegalFunctionCall([] { partOfText("abc", 0, 1); });
  expectIllegalFunctionCall([] { partOfText("abc", -5, 1); });
  expectIllegalFunctionCall([] { partOfText("abc", 1, -1); });
}

}  // namespace
}  // namespace console
