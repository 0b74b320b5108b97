// What the pupil must see, written down once for the tests and never read from the program: the
// CP866 code of every character the screens use, the screens' texts, the bitmaps of the five
// drawn symbols in the built-in font, and every exercise's elements, inversions, inputs and
// outputs. A test that holds the program against these catches a typo in a text, a swapped code
// or glyph and a wrong number in an exercise, which a test against the program's own constants
// would copy.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace expected {

// The CP866 codes of the Cyrillic letters and the numero sign; printable ASCII is itself.
struct CodeOf {
  char32_t character;
  int code;
};
inline constexpr CodeOf kCp866Codes[] = {
    {U'А', 128}, {U'Б', 129}, {U'В', 130}, {U'Г', 131}, {U'Д', 132}, {U'Е', 133}, {U'Ж', 134},
    {U'З', 135}, {U'И', 136}, {U'Й', 137}, {U'К', 138}, {U'Л', 139}, {U'М', 140}, {U'Н', 141},
    {U'О', 142}, {U'П', 143}, {U'Р', 144}, {U'С', 145}, {U'Т', 146}, {U'У', 147}, {U'Ф', 148},
    {U'Х', 149}, {U'Ц', 150}, {U'Ч', 151}, {U'Ш', 152}, {U'Щ', 153}, {U'Ъ', 154}, {U'Ы', 155},
    {U'Ь', 156}, {U'Э', 157}, {U'Ю', 158}, {U'Я', 159}, {U'а', 160}, {U'б', 161}, {U'в', 162},
    {U'г', 163}, {U'д', 164}, {U'е', 165}, {U'ж', 166}, {U'з', 167}, {U'и', 168}, {U'й', 169},
    {U'к', 170}, {U'л', 171}, {U'м', 172}, {U'н', 173}, {U'о', 174}, {U'п', 175}, {U'р', 224},
    {U'с', 225}, {U'т', 226}, {U'у', 227}, {U'ф', 228}, {U'х', 229}, {U'ц', 230}, {U'ч', 231},
    {U'ш', 232}, {U'щ', 233}, {U'ъ', 234}, {U'ы', 235}, {U'ь', 236}, {U'э', 237}, {U'ю', 238},
    {U'я', 239}, {U'Ё', 240}, {U'ё', 241}, {U'№', 252},
};

// The CP866 bytes of a text; a character without a code here is a fault of the test.
inline std::string cp866(std::u32string_view text) {
  std::string bytes;
  for (const char32_t c : text) {
    if (c >= 32 && c <= 126) {
      bytes += static_cast<char>(c);
      continue;
    }
    bool found = false;
    for (const CodeOf& entry : kCp866Codes) {
      if (entry.character == c) {
        bytes += static_cast<char>(entry.code);
        found = true;
      }
    }
    if (!found) throw std::logic_error("a character without a CP866 code in an expected text");
  }
  return bytes;
}

// The texts of the screens, byte for byte.
inline const std::string kTitleIntro =
    cp866(U"Эта программа предназначена для тренировки учащихся по теме :");
inline const std::string kTitleTopic = cp866(U"Л О Г И Ч Е С К И Е  Э Л Е М Е Н Т Ы");
inline const std::string kPressSpace = cp866(U"Для продолжения нажмите ПРОБЕЛ");
inline const std::string kContinueQuestion = cp866(U"Продолжим тренировку ?");
inline const std::string kContinueYes = cp866(U"1. Да");
inline const std::string kContinueNo = cp866(U"2. Нет");
inline const std::string kContinueHint = cp866(U"нажмите соответствующую ЦИФРУ");
inline const std::string kGoodbye = cp866(U"До свидания.");
inline const std::string kTabKey = "Tab";
inline const std::string kTabHint = cp866(U"- переход между выходами");
inline const std::string kEscKey = "Esc";
inline const std::string kEscHint = cp866(U"- выход из программы");
inline const std::string kHeaderStart = cp866(U"Введите выходные сигналы");
inline const std::string kHeaderEach = cp866(U"каждого");
inline const std::string kHeaderElement = cp866(U"логического элемента");
inline const std::string kHeaderInputs = cp866(U"при данных входных сигналах");
inline const std::string kEnterWord = "Enter";
// "cдачи" begins with the Latin letter c.
inline const std::string kSubmitHint = cp866(U"Нажмите Утеук для cдачи примера на проверку");
inline const std::string kPraiseWord = cp866(U"Х О Р О Ш О");
inline const std::string kErrorWord = cp866(U"О Ш И Б К А");
inline const std::string kWarning =
    cp866(U"Тру - тру - тру - у.. Не так быстро,залётные. Ещё не все результаты введены.");
inline const std::string kPercentLabel = cp866(U"Процент усвоенности материала = ");
inline const std::string kMarkLabel = cp866(U"На зачёте Вы заработали бы ");
inline const std::string kMarkFive = cp866(U"\" П Я Т Ё Р К У \"");
inline const std::string kMarkFour = cp866(U"\" Ч Е Т В Ё Р К У \"");
inline const std::string kMarkThree = cp866(U"\" Т Р О Й К У \"");
inline const std::string kMarkTwo = cp866(U"\" Д В О Й К У \"");
inline const std::string kMarkOne = cp866(U"\" Е Д И Н И Ц У \"");
inline const std::string kMarkDunce = cp866(U"звание \" Т У П И Ц А \"");
// The title's credits: the label's five codes, then the two names this program shows.
inline const std::string kCreditLabel = {'\xa0', '\xa2', '\xe2', '\xae', '\xe0'};  // "автор"
inline const std::string kCreditName = cp866(U"команда курса");
inline const std::string kCreditSchool = cp866(U"кафедра информатики и логики");

// The built-in font's bitmaps of the five drawn symbols, the top row first, bit 7 leftmost.
struct SymbolBitmap {
  char character;
  std::array<std::uint8_t, 16> rows;
};
inline constexpr SymbolBitmap kSymbolBitmaps[] = {
    {'0', {0, 0, 0x38, 0x6c, 0xc6, 0xc6, 0xd6, 0xd6, 0xc6, 0xc6, 0x6c, 0x38, 0, 0, 0, 0}},
    {'1', {0, 0, 0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x7e, 0, 0, 0, 0}},
    {'&', {0, 0, 0x38, 0x6c, 0x6c, 0x38, 0x76, 0xdc, 0xcc, 0xcc, 0xcc, 0x76, 0, 0, 0, 0}},
    {'=', {0, 0, 0, 0, 0, 0x7e, 0, 0, 0x7e, 0, 0, 0, 0, 0, 0, 0}},
    {'?', {0, 0, 0x7c, 0xc6, 0xc6, 0x0c, 0x18, 0x18, 0x18, 0, 0x18, 0x18, 0, 0, 0, 0}},
};

// Whether pixel (x, y) of a drawn symbol is lit, in the bitmaps above. They are the built-in
// font's: with another font the symbols take that font's shapes, which are not typed here, and
// the cases that need them are skipped (SKIP_UNLESS_BUILT_IN_FONT).
inline bool symbolLit(char character, int x, int y) {
  for (const SymbolBitmap& symbol : kSymbolBitmaps) {
    if (symbol.character == character) return (symbol.rows[y] >> (7 - x)) & 1;
  }
  throw std::logic_error("not a drawn symbol");
}

// In a case, before it holds drawn symbols against the bitmaps above: skips the rest of it with a
// font other than the built-in one.
#if TRAINER_FONT_IS_BUILT_IN
#define SKIP_UNLESS_BUILT_IN_FONT() static_cast<void>(0)
#else
#define SKIP_UNLESS_BUILT_IN_FONT() \
  GTEST_SKIP() << "the drawn symbols' bitmaps are the built-in font's"
#endif

// One exercise: its elements' kinds (1 OR, 2 AND, 3 XOR) and inversion flags and its inputs, in
// the element order of its layout. The right outputs are in right_answers.h.
struct Exercise {
  int elements;
  std::array<int, 3> kind;
  std::array<int, 3> inverted;
  int inputs;
  std::array<int, 4> input;
};

inline constexpr Exercise kExercises[24] = {
    // Stage 1: a single element, never inverted.
    {1, {2}, {0}, 2, {0, 1}},
    {1, {2}, {0}, 2, {1, 0}},
    {1, {1}, {0}, 2, {1, 0}},
    {1, {1}, {0}, 2, {1, 1}},
    {1, {3}, {0}, 2, {1, 1}},
    {1, {3}, {0}, 2, {1, 0}},
    // Stage 2: a single element, always inverted.
    {1, {1}, {1}, 2, {1, 1}},
    {1, {3}, {1}, 2, {1, 1}},
    {1, {2}, {1}, 2, {1, 1}},
    {1, {1}, {1}, 2, {1, 0}},
    {1, {2}, {1}, 2, {1, 0}},
    {1, {3}, {1}, 2, {0, 0}},
    // Stage 3: a chain of two elements.
    {2, {1, 2}, {0, 1}, 3, {1, 0, 0}},
    {2, {2, 1}, {0, 1}, 3, {1, 0, 0}},
    {2, {3, 1}, {0, 1}, 3, {1, 1, 0}},
    {2, {1, 3}, {1, 0}, 3, {1, 1, 1}},
    {2, {2, 3}, {0, 1}, 3, {1, 1, 0}},
    {2, {2, 2}, {1, 1}, 3, {0, 1, 1}},
    // Stage 4: a tree of three elements.
    {3, {1, 2, 3}, {0, 0, 1}, 4, {0, 1, 0, 1}},
    {3, {2, 3, 2}, {0, 0, 1}, 4, {1, 1, 1, 1}},
    {3, {3, 1, 2}, {1, 1, 1}, 4, {0, 0, 1, 1}},
    {3, {2, 2, 1}, {0, 0, 1}, 4, {0, 0, 1, 0}},
    {3, {3, 1, 2}, {0, 1, 1}, 4, {1, 1, 1, 0}},
    {3, {2, 3, 1}, {1, 0, 1}, 4, {1, 0, 1, 0}},
};

}  // namespace expected
