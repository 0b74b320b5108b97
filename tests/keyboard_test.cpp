// The type-ahead buffer and the key translation, checked group by group against the PC keyboard's
// key texts.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace console {
namespace {

using Kind = KeyPress::Kind;
using Key = PhysicalKey;

// Each constant sets one flag and leaves the rest at their defaults. Rows that need several flags
// spell out the braces, where the designators must keep the order in which the members are
// declared.
constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kNumLock{.numLock = true};

// Builds a two-byte key text: code 0, then the scan code. The braces make a list of characters, so
// the leading zero counts as a real character; ext(59) has length 2, while a C string starting
// with a zero would come out empty.
KeyText ext(int scanCode) {
  return KeyText{'\0', static_cast<char>(scanCode)};
}
// Builds a one-byte key text with the count-and-character constructor. The parentheses matter:
// with braces the 1 would itself become a first character, and the text would have two bytes.
KeyText chr(int code) {
  return KeyText(1, static_cast<char>(code));
}

// Each flag adds its name with a trailing plus, so the caller can append the key directly: Shift
// and Ctrl give "Shift+Ctrl+", and no modifiers give an empty string.
std::string describe(Modifiers m) {
  std::string s;
  if (m.shift) s += "Shift+";
  if (m.ctrl) s += "Ctrl+";
  if (m.alt) s += "Alt+";
  if (m.numLock) s += "NumLock+";
  return s;
}

// One row: a key with modifiers and what it must give.
struct Case {
  Key key;
  Modifiers modifiers;
  Kind kind;
  KeyText text;  // only for Kind::keyText
};

// The only one of the three row makers that carries an expected text; the other two leave it
// empty, and checkAll then demands an empty text from the translation as well.
Case gives(Key key, Modifiers modifiers, KeyText text) {
  return {key, modifiers, Kind::keyText, std::move(text)};
}
// Expects the key to be left to the layout: the press reports the kind alone, and the character
// itself goes through translateTypedCharacter.
Case typedBy(Key key, Modifiers modifiers) {
  return {key, modifiers, Kind::typedCharacter, {}};
}
// Differs from typedBy in the kind only, so the check of press.kind is what tells a swallowed key
// from one that types.
Case drops(Key key, Modifiers modifiers) {
  return {key, modifiers, Kind::dropped, {}};
}

// Runs every row even after a mismatch, because the EXPECT macros record a failure and go on; one
// run therefore shows all the wrong rows of a group.
void checkAll(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const KeyPress press = translateKeyPress(c.key, c.modifiers);
    // Lives until the end of this pass of the loop, so both checks below report the modifiers and
    // the key's number in the enumeration, and the next row starts with a fresh trace.
    SCOPED_TRACE(describe(c.modifiers) + "key #" + std::to_string(static_cast<int>(c.key)));
    EXPECT_EQ(press.kind, c.kind);
    // Branches on the expected kind, not the reported one, so a wrong kind still has its text
    // compared with what the row asks for.
    if (c.kind == Kind::keyText) {
      EXPECT_EQ(press.text, c.text);
    } else {
      EXPECT_TRUE(press.text.empty());
    }
  }
}

// Relies on the letter keys standing next to each other in alphabetical order from letterA: 'C'
// gives letterA + 2. Takes capitals only; a small letter would land 32 places too far.
Key letter(char c) {
  return static_cast<Key>(static_cast<int>(Key::letterA) + (c - 'A'));
}
// Relies on the digit keys running from digit0 upwards by value, for d from 0 to 9. On the
// keyboard's own row 0 comes after 9, which is why the Alt codes below treat it separately.
Key digit(int d) {
  return static_cast<Key>(static_cast<int>(Key::digit0) + d);
}
// Counts from 1, as the key caps do: function(1) is f1 and function(10) is f1 + 9. F11 and F12 are
// named directly in the rows, since their codes do not continue the runs of the first ten.
Key function(int n) {
  return static_cast<Key>(static_cast<int>(Key::f1) + n - 1);
}

TEST(TypeAheadTest, KeepsKeysInOrderAndRefusesTheSixteenth) {
  TypeAhead buffer;
  EXPECT_TRUE(buffer.empty());
  // Popping an empty buffer is allowed and gives an empty text, so an empty result means that
  // nothing was waiting.
  EXPECT_EQ(buffer.pop(), "");
  for (int i = 0; i < 15; ++i) {
    // Alternate one- and two-byte key texts, including code 0 as the first byte.
    const KeyText key = i % 2 == 0 ? chr('a' + i) : ext(59 + i);
    // A two-byte text takes one place, just as a one-byte text does: fifteen mixed texts fit,
    // whatever their total number of bytes.
    EXPECT_TRUE(buffer.push(key)) << i;
  }
  EXPECT_TRUE(buffer.full());
  EXPECT_EQ(buffer.size(), 15);
  // The refused key must leave the buffer as it was: the size stays 15, and the loop below finds
  // the first fifteen texts unchanged and in order.
  EXPECT_FALSE(buffer.push(chr('z')));
  EXPECT_EQ(buffer.size(), 15);
  for (int i = 0; i < 15; ++i) {
    // Rebuilds the text by the formula used for the push: i = 0 gives 'a', i = 1 gives the pair 0,
    // 60. The comparison includes the zero byte, so a text cut at the zero would fail.
    const KeyText expected = i % 2 == 0 ? chr('a' + i) : ext(59 + i);
    EXPECT_EQ(buffer.pop(), expected) << i;
  }
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.pop(), "");
}

TEST(TypeAheadTest, WrapsAroundTheRingAndRefusesEmptyOrLongTexts) {
  TypeAhead buffer;
  // An empty text has to be refused, because pop gives the same value for an empty buffer and the
  // two could not be told apart.
  EXPECT_FALSE(buffer.push(""));
  EXPECT_FALSE(buffer.push("abc"));
  EXPECT_TRUE(buffer.empty());
  // Push and pop more keys than the capacity, with a few always waiting, so the ring wraps.
  int next = 0;
  // Counts the texts taken out, as next counts those put in. Both run through the same sequence of
  // codes, so comparing against this counter checks the order without keeping a list.
  int expected = 0;
  // The size first passes 4 in the fifth round, and from there each push is matched by a pop. The
  // 40 rounds thus make 40 pushes and 36 pops, and leave four texts for the loop below.
  for (int round = 0; round < 40; ++round) {
    // The remainder is taken before 1 is added, so the codes stay within 1 to 250. An ASSERT is
    // used because a refused push would put the two counters out of step and make every later
    // comparison fail.
    ASSERT_TRUE(buffer.push(chr(1 + next++ % 250)));
    if (buffer.size() > 4) {
      EXPECT_EQ(buffer.pop(), chr(1 + expected++ % 250));
    }
  }
  while (!buffer.empty()) EXPECT_EQ(buffer.pop(), chr(1 + expected++ % 250));
  // As many texts came out as went in: 36 in the rounds and 4 in the draining loop make 40.
  EXPECT_EQ(expected, next);
  // Leaves one text waiting, so that clear has something to remove; the pop afterwards must not
  // bring it back.
  buffer.push(chr(5));
  buffer.clear();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.pop(), "");
}

// A key source that hands out a fixed list of polls: a key, nothing yet (empty), or the end.
class ScriptedSource final : public KeySource {
 public:
  // Takes the list by value and moves it into the member, so the source owns its script and the
  // caller need not keep anything alive.
  explicit ScriptedSource(std::vector<std::optional<KeyText>> polls) : polls_(std::move(polls)) {}
  std::optional<KeyText> poll() override {
    // At the end of the list the position stays put, so every further poll gives nullopt again. An
    // empty text inside the list is different: it uses up one poll and means only that nothing has
    // come yet.
    if (next_ == polls_.size()) return std::nullopt;
    return polls_[next_++];
  }

 private:
  std::vector<std::optional<KeyText>> polls_;
  std::size_t next_ = 0;
};

TEST(KeyboardTest, PressesFillTheOneBufferAndTheSixteenthIsRefused) {
  Keyboard keyboard;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(keyboard.press(chr('a' + i)));
  EXPECT_FALSE(keyboard.press(chr('z'))) << "the back-end rings the bell for this one";
  // Takes the oldest key and so frees one place; the same 'z' that was refused a moment ago is now
  // accepted.
  EXPECT_EQ(keyboard.take(), chr('a'));
  EXPECT_TRUE(keyboard.press(chr('z')));
  EXPECT_FALSE(keyboard.ended()) << "a keyboard never ends";
}

TEST(KeyboardTest, AKeySourceReplacesTheKeyboardUntilItEnds) {
  // The keyboard becomes the owner of the source. The script holds a key, one poll with nothing
  // ready, and another key, after which the source reports its end.
  Keyboard keyboard(std::make_unique<ScriptedSource>(
      std::vector<std::optional<KeyText>>{chr('1'), KeyText{}, chr(' ')}));
  EXPECT_TRUE(keyboard.press(chr('x'))) << "a press is ignored, not refused";
  EXPECT_EQ(keyboard.take(), chr('1'));
  // The empty poll comes through as an empty text, and the keyboard has not ended: a caller can
  // simply ask again.
  EXPECT_EQ(keyboard.take(), KeyText{});
  EXPECT_FALSE(keyboard.ended());
  EXPECT_EQ(keyboard.take(), chr(' '));
  // The script is used up here, yet the result looks the same as "nothing yet". Only ended() tells
  // the two apart, so a reader that waits for a key has to ask it too.
  EXPECT_EQ(keyboard.take(), KeyText{}) << "the pressed key never comes through";
  EXPECT_TRUE(keyboard.ended());
  EXPECT_EQ(keyboard.take(), KeyText{}) << "nothing after the end";
  // The press of 'x' was answered with true but never stored, so it cannot turn up after the
  // source has ended.
  EXPECT_TRUE(keyboard.typeAhead().empty());
}

TEST(TranslateKeyPressTest, EditingKeys) {
  // Space shows the split between the two translations: plain or shifted it is left to the layout,
  // but with Ctrl it gives code 32 itself, because layoutText takes no text under Ctrl. Shift+Tab
  // is the only two-byte text in this group.
  checkAll({
      gives(Key::enter, kNone, chr(13)),
      gives(Key::keypadEnter, kNone, chr(13)),
      gives(Key::enter, kShift, chr(13)),
      gives(Key::enter, kCtrl, chr(10)),
      gives(Key::keypadEnter, kCtrl, chr(10)),
      drops(Key::enter, kAlt),
      gives(Key::escape, kNone, chr(27)),
      gives(Key::escape, kShift, chr(27)),
      drops(Key::escape, kAlt),
      gives(Key::tab, kNone, chr(9)),
      gives(Key::tab, kShift, ext(15)),
      drops(Key::tab, kCtrl),
      drops(Key::tab, kAlt),
      gives(Key::backspace, kNone, chr(8)),
      gives(Key::backspace, kShift, chr(8)),
      gives(Key::backspace, kCtrl, chr(127)),
      drops(Key::backspace, kAlt),
      typedBy(Key::space, kNone),
      typedBy(Key::space, kShift),
      gives(Key::space, kCtrl, chr(32)),
      drops(Key::space, kAlt),
  });
}

TEST(TranslateKeyPressTest, ControlCodes) {
  std::vector<Case> cases;
  for (char c = 'A'; c <= 'Z'; ++c) {
    // The code is the letter's place in the alphabet: 'A' gives 1, 'C' gives 3, 'Z' gives 26.
    // Adding Shift changes nothing.
    cases.push_back(gives(letter(c), kCtrl, chr(c - 'A' + 1)));
    cases.push_back(gives(letter(c), {.shift = true, .ctrl = true}, chr(c - 'A' + 1)));
  }
  // The codes the trainer may meet by name.
  cases.push_back(gives(letter('C'), kCtrl, chr(3)));
  cases.push_back(gives(letter('M'), kCtrl, chr(13)));
  cases.push_back(gives(letter('I'), kCtrl, chr(9)));
  cases.push_back(gives(Key::leftBracket, kCtrl, chr(27)));
  cases.push_back(gives(Key::backslash, kCtrl, chr(28)));
  cases.push_back(gives(Key::rightBracket, kCtrl, chr(29)));
  // Codes 30 and 31 belong to ^ and _, which share the keys 6 and minus on the US layout; they
  // follow 27 to 29 from the brackets and the backslash.
  cases.push_back(gives(digit(6), kCtrl, chr(30)));
  cases.push_back(gives(Key::minus, kCtrl, chr(31)));
  // Two bytes, 0 and 3, so it stays distinct from the single byte 3 of Ctrl+C. The other digits,
  // apart from 6, have no Ctrl code, and 1 and 0 stand for them here.
  cases.push_back(gives(digit(2), kCtrl, ext(3)));
  cases.push_back(drops(digit(1), kCtrl));
  cases.push_back(drops(digit(0), kCtrl));
  cases.push_back(drops(Key::equals, kCtrl));
  cases.push_back(drops(Key::character, kCtrl));
  checkAll(cases);
}

TEST(TranslateKeyPressTest, FunctionKeys) {
  std::vector<Case> cases;
  for (int n = 1; n <= 10; ++n) {
    // Each modifier has its own run of ten codes: F1 to F10 give 59 to 68 plain, 84 to 93 with
    // Shift, 94 to 103 with Ctrl and 104 to 113 with Alt.
    cases.push_back(gives(function(n), kNone, ext(58 + n)));
    cases.push_back(gives(function(n), kShift, ext(83 + n)));
    cases.push_back(gives(function(n), kCtrl, ext(93 + n)));
    cases.push_back(gives(function(n), kAlt, ext(103 + n)));
    // Alt beats Ctrl beats Shift.
    cases.push_back(gives(function(n), {.shift = true, .ctrl = true}, ext(93 + n)));
    cases.push_back(gives(function(n), {.shift = true, .ctrl = true, .alt = true}, ext(103 + n)));
  }
  // F11 and F12 go in pairs, one pair for each modifier: 133 and 134 plain, then Shift, Ctrl and
  // Alt up to 140. The formula for the first ten keys would give 69 for F11, so it cannot be
  // extended.
  cases.push_back(gives(Key::f11, kNone, ext(133)));
  cases.push_back(gives(Key::f12, kNone, ext(134)));
  cases.push_back(gives(Key::f11, kShift, ext(135)));
  cases.push_back(gives(Key::f12, kShift, ext(136)));
  cases.push_back(gives(Key::f11, kCtrl, ext(137)));
  cases.push_back(gives(Key::f12, kCtrl, ext(138)));
  cases.push_back(gives(Key::f11, kAlt, ext(139)));
  cases.push_back(gives(Key::f12, kAlt, ext(140)));
  cases.push_back(gives(Key::f12, {.ctrl = true, .alt = true}, ext(140)));
  cases.push_back(gives(Key::f11, {.shift = true, .ctrl = true}, ext(137)));
  checkAll(cases);
}

TEST(TranslateKeyPressTest, CursorBlock) {
  // The Ctrl codes have no fixed distance from the plain ones: Home goes from 71 to 119, PgUp from
  // 73 to 132. Keys without a Ctrl code are dropped and do not fall back to their plain code,
  // whereas Shift and Num Lock leave the code alone.
  checkAll({
      gives(Key::home, kNone, ext(71)),
      gives(Key::up, kNone, ext(72)),
      gives(Key::pageUp, kNone, ext(73)),
      gives(Key::left, kNone, ext(75)),
      gives(Key::right, kNone, ext(77)),
      gives(Key::end, kNone, ext(79)),
      gives(Key::down, kNone, ext(80)),
      gives(Key::pageDown, kNone, ext(81)),
      gives(Key::insert, kNone, ext(82)),
      gives(Key::del, kNone, ext(83)),
      gives(Key::home, kShift, ext(71)),
      gives(Key::del, kNumLock, ext(83)),
      gives(Key::left, kCtrl, ext(115)),
      gives(Key::right, kCtrl, ext(116)),
      gives(Key::end, kCtrl, ext(117)),
      gives(Key::pageDown, kCtrl, ext(118)),
      gives(Key::home, kCtrl, ext(119)),
      gives(Key::pageUp, kCtrl, ext(132)),
      drops(Key::up, kCtrl),
      drops(Key::down, kCtrl),
      drops(Key::insert, kCtrl),
      drops(Key::del, kCtrl),
      drops(Key::home, kAlt),
      drops(Key::left, kAlt),
  });
}

TEST(TranslateKeyPressTest, NumericKeypad) {
  checkAll({
      // Num Lock off: the cursor keys.
      gives(Key::keypad7, kNone, ext(71)),
      gives(Key::keypad8, kNone, ext(72)),
      gives(Key::keypad9, kNone, ext(73)),
      gives(Key::keypad4, kNone, ext(75)),
      drops(Key::keypad5, kNone),
      gives(Key::keypad6, kNone, ext(77)),
      gives(Key::keypad1, kNone, ext(79)),
      gives(Key::keypad2, kNone, ext(80)),
      gives(Key::keypad3, kNone, ext(81)),
      gives(Key::keypad0, kNone, ext(82)),
      gives(Key::keypadPeriod, kNone, ext(83)),
      gives(Key::keypad4, kCtrl, ext(115)),
      gives(Key::keypad7, kCtrl, ext(119)),
      gives(Key::keypad9, kCtrl, ext(132)),
      drops(Key::keypad8, kCtrl),
      // Num Lock on: digits and the period come as typed characters.
      typedBy(Key::keypad0, kNumLock),
      typedBy(Key::keypad1, kNumLock),
      typedBy(Key::keypad2, kNumLock),
      typedBy(Key::keypad5, kNumLock),
      typedBy(Key::keypad9, kNumLock),
      typedBy(Key::keypadPeriod, kNumLock),
      // Shift inverts Num Lock, as on the PC.
      gives(Key::keypad7, {.shift = true, .numLock = true}, ext(71)),
      typedBy(Key::keypad1, kShift),
      // Ctrl gives the cursor combinations whatever Num Lock says.
      gives(Key::keypad6, {.ctrl = true, .numLock = true}, ext(116)),
      drops(Key::keypad5, {.ctrl = true, .numLock = true}),
      drops(Key::keypad1, kAlt),
      drops(Key::keypad1, {.alt = true, .numLock = true}),
      gives(Key::keypadEnter, kNumLock, chr(13)),
  });
}

// Every keypad key in every form: Num Lock off and on, each with Shift, Ctrl and Alt. Off, or on
// with Shift, it is its cursor key: the codes of the cursor block, and with Ctrl those that have a
// Ctrl combination (Home, PgUp, Left, Right, End, PgDn); on, or off with Shift, it types.
TEST(TranslateKeyPressTest, EveryKeypadKeyInEveryForm) {
  // Zero can mark a missing code because no cursor key has the code 0.
  struct Row {
    Key key;
    int cursor;      // 0: keypad 5, which has no cursor key
    int ctrlCursor;  // 0: no Ctrl combination
  };
  const Row rows[] = {
      {Key::keypad7, 71, 119}, {Key::keypad8, 72, 0},      {Key::keypad9, 73, 132},
      {Key::keypad4, 75, 115}, {Key::keypad5, 0, 0},       {Key::keypad6, 77, 116},
      {Key::keypad1, 79, 117}, {Key::keypad2, 80, 0},      {Key::keypad3, 81, 118},
      {Key::keypad0, 82, 0},   {Key::keypadPeriod, 83, 0},
  };
  // Turns a table entry into an expected row: a code becomes its two-byte text, and 0 becomes a
  // dropped key. Keypad 8 with Ctrl is therefore expected to give nothing, not its plain code 72.
  const auto cursor = [](Key key, int code, Modifiers m) {
    return code == 0 ? drops(key, m) : gives(key, m, ext(code));
  };
  std::vector<Case> cases;
  for (const Row& r : rows) {
    for (bool numLock : {false, true}) {
      const Modifiers plain{.numLock = numLock};
      const Modifiers shift{.shift = true, .numLock = numLock};
      // This row and the next mirror each other: whichever of plain and shifted types a character,
      // the other acts as the cursor key, and Num Lock swaps them.
      cases.push_back(numLock ? typedBy(r.key, plain) : cursor(r.key, r.cursor, plain));
      cases.push_back(numLock ? cursor(r.key, r.cursor, shift) : typedBy(r.key, shift));
      // With Ctrl, neither Num Lock nor Shift has a say: all four combinations expect the same
      // code, such as 119 for keypad 7.
      cases.push_back(cursor(r.key, r.ctrlCursor, {.ctrl = true, .numLock = numLock}));
      cases.push_back(
          cursor(r.key, r.ctrlCursor, {.shift = true, .ctrl = true, .numLock = numLock}));
      cases.push_back(drops(r.key, {.alt = true, .numLock = numLock}));
      cases.push_back(drops(r.key, {.shift = true, .alt = true, .numLock = numLock}));
    }
  }
  // The keypad's Enter is Enter in every form.
  for (bool numLock : {false, true}) {
    cases.push_back(gives(Key::keypadEnter, {.numLock = numLock}, chr(13)));
    cases.push_back(gives(Key::keypadEnter, {.shift = true, .numLock = numLock}, chr(13)));
    cases.push_back(gives(Key::keypadEnter, {.ctrl = true, .numLock = numLock}, chr(10)));
    cases.push_back(drops(Key::keypadEnter, {.alt = true, .numLock = numLock}));
  }
  checkAll(cases);
}

// Num Lock changes nothing but the keypad, and Shift nothing on a key the PC lists without it.
TEST(TranslateKeyPressTest, NumLockAndShiftLeaveTheOtherKeysAlone) {
  // Alt decides over Ctrl even where only Ctrl has a code: Ctrl+Alt+PrintScreen is dropped, though
  // Ctrl+PrintScreen gives 114. Where Alt has a code it wins, as with Ctrl+Alt+1, which gives 120.
  checkAll({
      gives(Key::f1, kNumLock, ext(59)),
      gives(Key::f1, {.shift = true, .numLock = true}, ext(84)),
      gives(Key::home, {.shift = true, .numLock = true}, ext(71)),
      gives(Key::left, {.ctrl = true, .numLock = true}, ext(115)),
      gives(Key::pageUp, {.shift = true, .ctrl = true}, ext(132)),
      gives(Key::enter, kNumLock, chr(13)),
      gives(Key::escape, kCtrl, chr(27)),
      gives(Key::escape, {.shift = true, .ctrl = true}, chr(27)),
      gives(Key::tab, {.shift = true, .numLock = true}, ext(15)),
      drops(Key::tab, {.shift = true, .ctrl = true}),
      gives(Key::backspace, {.shift = true, .ctrl = true}, chr(127)),
      gives(Key::space, {.shift = true, .ctrl = true}, chr(32)),
      gives(digit(2), {.shift = true, .ctrl = true}, ext(3)),
      gives(digit(6), {.shift = true, .ctrl = true}, chr(30)),
      gives(letter('C'), {.ctrl = true, .numLock = true}, chr(3)),
      gives(Key::minus, {.ctrl = true, .alt = true}, ext(130)),
      gives(digit(1), {.ctrl = true, .alt = true}, ext(120)),
      drops(Key::printScreen, {.ctrl = true, .alt = true}),
      drops(Key::printScreen, {.shift = true, .numLock = true}),
      gives(Key::printScreen, {.shift = true, .ctrl = true}, ext(114)),
      drops(Key::del, {.ctrl = true, .alt = true}),
      drops(Key::escape, {.ctrl = true, .alt = true}),
      drops(Key::enter, {.ctrl = true, .alt = true}),
      typedBy(letter('Q'), {.shift = true, .numLock = true}),
      typedBy(Key::space, kNumLock),
  });
}

TEST(TranslateKeyPressTest, AltCombinations) {
  // The letters in the order of the PC's key rows, since scan codes follow a key's position and
  // not the alphabet.
  const std::string rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  const int firstScanCode[3] = {16, 30, 44};
  std::vector<Case> cases;
  for (int row = 0; row < 3; ++row) {
    for (std::size_t i = 0; i < rows[row].size(); ++i) {
      const Key key = letter(rows[row][i]);
      // Codes rise by one from left to right within a row: E is third in its row, so 16 + 2 = 18.
      // They do not run on between rows, as P has 25 and A has 30.
      const int scanCode = firstScanCode[row] + static_cast<int>(i);
      cases.push_back(gives(key, kAlt, ext(scanCode)));
      cases.push_back(gives(key, {.shift = true, .alt = true}, ext(scanCode)));
      cases.push_back(gives(key, {.ctrl = true, .alt = true}, ext(scanCode)));
    }
  }
  // The digits follow the key row: 1 to 9 give 120 to 128, then 0 gives 129, with minus and equals
  // after it. Using the formula for 0 would give 119, which is Ctrl+Home.
  for (int d = 1; d <= 9; ++d) cases.push_back(gives(digit(d), kAlt, ext(119 + d)));
  cases.push_back(gives(digit(0), kAlt, ext(129)));
  cases.push_back(gives(Key::minus, kAlt, ext(130)));
  cases.push_back(gives(Key::equals, kAlt, ext(131)));
  cases.push_back(drops(Key::leftBracket, kAlt));
  cases.push_back(drops(Key::backslash, kAlt));
  cases.push_back(drops(Key::character, kAlt));
  checkAll(cases);
}

TEST(TranslateKeyPressTest, PrintScreenPauseAndUnlistedKeys) {
  // Print Screen has a text with Ctrl only, while Pause and unlisted keys are dropped in each form
  // tried here.
  checkAll({
      gives(Key::printScreen, kCtrl, ext(114)),
      drops(Key::printScreen, kNone),
      drops(Key::printScreen, kShift),
      drops(Key::printScreen, kAlt),
      drops(Key::pause, kNone),
      drops(Key::pause, kCtrl),  // Ctrl+Break
      drops(Key::other, kNone),
      drops(Key::other, kCtrl),
      drops(Key::other, kAlt),
  });
}

TEST(TranslateKeyPressTest, PlainKeysTypeTheLayoutsCharacter) {
  std::vector<Case> cases;
  for (char c = 'A'; c <= 'Z'; ++c) {
    cases.push_back(typedBy(letter(c), kNone));
    cases.push_back(typedBy(letter(c), kShift));
  }
  for (int d = 0; d <= 9; ++d) {
    cases.push_back(typedBy(digit(d), kNone));
    cases.push_back(typedBy(digit(d), kShift));
  }
  // Num Lock is tried on these as well, to show that it leaves the keys outside the keypad typing.
  for (Key key : {Key::minus, Key::equals, Key::leftBracket, Key::rightBracket, Key::backslash,
                  Key::character}) {
    cases.push_back(typedBy(key, kNone));
    cases.push_back(typedBy(key, kShift));
    cases.push_back(typedBy(key, kNumLock));
  }
  checkAll(cases);
}

TEST(KeypadCharacterTest, DigitsAndThePeriodOnlyFromTheKeypad) {
  // Zero means no character. The 1 of the main row and the keypad's Enter both give it, so neither
  // the digit on the key nor its place on the keypad is enough.
  const std::pair<Key, char> cases[] = {
      {Key::keypad0, '0'}, {Key::keypad5, '5'},   {Key::keypad9, '9'}, {Key::keypadPeriod, '.'},
      {Key::digit1, 0},    {Key::keypadEnter, 0}, {Key::home, 0},      {Key::other, 0},
  };
  for (const auto& [key, character] : cases) {
    EXPECT_EQ(keypadCharacter(key), character) << static_cast<int>(key);
  }
}

// The layout's text counts without Ctrl and the left Alt; a keypad key with Shift and Num Lock off
// falls back to its digit or period when the layout gives no text, and no other key does.
TEST(LayoutTextTest, CtrlOrLeftAltBlocksTheTextAndTheKeypadFallsBack) {
  struct Row {
    Key key;
    Modifiers modifiers;
    bool taken;
    char fallback;
  };
  // The flag depends on the modifiers alone: keypad 1 without any is taken, although
  // translateKeyPress makes it a cursor key. The fallback needs Shift alone on a keypad digit or
  // period; with Num Lock also on it is 0 again.
  const Row rows[] = {
      {letter('Q'), kNone, true, 0},
      {letter('Q'), kShift, true, 0},
      {letter('Q'), kNumLock, true, 0},
      {letter('Q'), kCtrl, false, 0},
      {letter('Q'), kAlt, false, 0},
      {letter('Q'), {.shift = true, .ctrl = true}, false, 0},
      {letter('Q'), {.ctrl = true, .alt = true}, false, 0},
      {digit(1), kShift, true, 0},
      {digit(1), kAlt, false, 0},
      {Key::character, kShift, true, 0},
      {Key::space, kCtrl, false, 0},
      {Key::keypad0, kShift, true, '0'},
      {Key::keypad1, kShift, true, '1'},
      {Key::keypad5, kShift, true, '5'},
      {Key::keypad9, kShift, true, '9'},
      {Key::keypadPeriod, kShift, true, '.'},
      {Key::keypad1, kNumLock, true, 0},
      {Key::keypad1, kNone, true, 0},
      {Key::keypad1, {.shift = true, .numLock = true}, true, 0},
      {Key::keypad1, {.shift = true, .ctrl = true}, false, 0},
      {Key::keypad1, {.shift = true, .alt = true}, false, 0},
      {Key::keypadEnter, kShift, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(describe(row.modifiers) + "key #" + std::to_string(static_cast<int>(row.key)));
    const LayoutText layout = layoutText(row.key, row.modifiers);
    EXPECT_EQ(layout.taken, row.taken);
    EXPECT_EQ(layout.fallback, row.fallback);
  }
}

TEST(TranslateTypedCharacterTest, CharactersWithACp866Code) {
  struct Row {
    char32_t character;
    int code;
  };
  // The small Russian letters are split in CP866: up to п they end at 175, and р starts again at
  // 224, with the box-drawing characters in between. Rows on both sides of the gap catch a single
  // offset used for the whole alphabet.
  const Row rows[] = {
      {U' ', 32},  {U'0', 48},  {U'1', 49},  {U'2', 50},  {U'a', 97},       {U'Z', 90},
      {U'~', 126}, {U'А', 128}, {U'Я', 159}, {U'а', 160}, {U'п', 175},      {U'р', 224},
      {U'я', 239}, {U'Ё', 240}, {U'ё', 241}, {U'№', 252}, {U'\u00A0', 255}, {U'\u2591', 176},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(translateTypedCharacter(row.character), chr(row.code))
        << "U+" << std::hex << static_cast<unsigned>(row.character);
  }
}

TEST(TranslateTypedCharacterTest, ControlCharactersAndCharactersWithoutACodeGiveNothing) {
  // Enter, Tab, Escape and Backspace get their codes from translateKeyPress, so a control
  // character arriving as typed text must not enter a second one. Among the pictures, U+266A has
  // code 13 and would act as Enter.
  const char32_t rows[] = {
      U'\0',
      U'\t',
      U'\r',
      U'\n',
      U'\x1B',
      U'\x7F',
      U'€',
      U'é',
      U'ß',
      U'中',
      U'\uFFFD',
      U'\U0001F600',
      // Picture symbols whose CP866 codes are control codes must not act as control keys.
      U'\u266A',
      U'\u263A',
      U'\u2302',
  };
  for (char32_t character : rows) {
    EXPECT_EQ(translateTypedCharacter(character), "")
        << "U+" << std::hex << static_cast<unsigned>(character);
  }
}

}  // namespace
}  // namespace console
