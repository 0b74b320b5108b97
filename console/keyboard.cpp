// The type-ahead buffer and the translation of key presses into key texts, as the PC keyboard
// produces them: one CP866 character code, or code 0 and the scan code of an extended key.
//
// Sections: type-ahead buffer, keyboard, the PC's key codes, translation.
#include "console/keyboard.h"

#include "console/cp866.h"

namespace console {

// --- Type-ahead buffer ---------------------------------------------------------------------------

bool TypeAhead::push(const KeyText& key) {
  if (key.empty() || key.size() > 2 || full()) return false;
  Entry& entry = entries_[(head_ + count_) % kCapacity];
  entry.length = static_cast<std::uint8_t>(key.size());
  for (std::size_t i = 0; i < key.size(); ++i) entry.bytes[i] = key[i];
  ++count_;
  return true;
}

KeyText TypeAhead::pop() {
  if (empty()) return {};
  const Entry& entry = entries_[head_];
  KeyText key(entry.bytes.data(), entry.length);
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return key;
}

// --- Keyboard ------------------------------------------------------------------------------------

bool Keyboard::press(const KeyText& key) {
  if (source_ != nullptr || key.empty()) return true;
  return typeAhead_.push(key);
}

KeyText Keyboard::take() {
  if (source_ == nullptr) return typeAhead_.pop();
  if (sourceEnded_) return {};
  std::optional<KeyText> key = source_->poll();
  if (!key) {
    sourceEnded_ = true;
    return {};
  }
  return *key;
}

// --- The PC's key codes --------------------------------------------------------------------------

namespace {

using K = PhysicalKey;

// The modifier a key combination is named by. Of several held, Alt counts before Ctrl and Ctrl
// before Shift, as the PC keyboard gives them.
enum class Held : std::uint8_t { none, shift, ctrl, alt };
using enum Held;

Held heldOf(Modifiers modifiers) {
  if (modifiers.alt) return Held::alt;
  if (modifiers.ctrl) return Held::ctrl;
  if (modifiers.shift) return Held::shift;
  return Held::none;
}

// A key combination and the code it gives.
struct KeyCode {
  PhysicalKey key;
  Held held;
  std::uint8_t code;
};

// The extended keys: code 0, then this second character. Row by row as the PC's table lists them;
// the grey cursor block stands for the keypad's cursor keys too.
// clang-format off
constexpr KeyCode kExtendedKeys[] = {
    // F1..F10, F11, F12
    {K::f1, none, 59}, {K::f2, none, 60}, {K::f3, none, 61}, {K::f4, none, 62}, {K::f5, none, 63},
    {K::f6, none, 64}, {K::f7, none, 65}, {K::f8, none, 66}, {K::f9, none, 67}, {K::f10, none, 68},
    {K::f11, none, 133}, {K::f12, none, 134},
    // Shift+F1..F10
    {K::f1, shift, 84}, {K::f2, shift, 85}, {K::f3, shift, 86}, {K::f4, shift, 87},
    {K::f5, shift, 88}, {K::f6, shift, 89}, {K::f7, shift, 90}, {K::f8, shift, 91},
    {K::f9, shift, 92}, {K::f10, shift, 93},
    // Ctrl+F1..F10
    {K::f1, ctrl, 94}, {K::f2, ctrl, 95}, {K::f3, ctrl, 96}, {K::f4, ctrl, 97}, {K::f5, ctrl, 98},
    {K::f6, ctrl, 99}, {K::f7, ctrl, 100}, {K::f8, ctrl, 101}, {K::f9, ctrl, 102},
    {K::f10, ctrl, 103},
    // Alt+F1..F10
    {K::f1, alt, 104}, {K::f2, alt, 105}, {K::f3, alt, 106}, {K::f4, alt, 107}, {K::f5, alt, 108},
    {K::f6, alt, 109}, {K::f7, alt, 110}, {K::f8, alt, 111}, {K::f9, alt, 112}, {K::f10, alt, 113},
    // Shift+F11, Shift+F12, Ctrl+F11, Ctrl+F12, Alt+F11, Alt+F12
    {K::f11, shift, 135}, {K::f12, shift, 136}, {K::f11, ctrl, 137}, {K::f12, ctrl, 138},
    {K::f11, alt, 139}, {K::f12, alt, 140},
    // Home, Up, PgUp, Left, Right, End, Down, PgDn, Ins, Del
    {K::home, none, 71}, {K::up, none, 72}, {K::pageUp, none, 73}, {K::left, none, 75},
    {K::right, none, 77}, {K::end, none, 79}, {K::down, none, 80}, {K::pageDown, none, 81},
    {K::insert, none, 82}, {K::del, none, 83},
    // Ctrl+PrtSc, Ctrl+Left, Ctrl+Right, Ctrl+End, Ctrl+PgDn, Ctrl+Home
    {K::printScreen, ctrl, 114}, {K::left, ctrl, 115}, {K::right, ctrl, 116}, {K::end, ctrl, 117},
    {K::pageDown, ctrl, 118}, {K::home, ctrl, 119},
    // Alt+1..Alt+9, Alt+0, Alt+-, Alt+=
    {K::digit1, alt, 120}, {K::digit2, alt, 121}, {K::digit3, alt, 122}, {K::digit4, alt, 123},
    {K::digit5, alt, 124}, {K::digit6, alt, 125}, {K::digit7, alt, 126}, {K::digit8, alt, 127},
    {K::digit9, alt, 128}, {K::digit0, alt, 129}, {K::minus, alt, 130}, {K::equals, alt, 131},
    // Ctrl+PgUp
    {K::pageUp, ctrl, 132},
    // Alt with a letter: the letter key's scan code, the keyboard's rows from the top.
    {K::letterQ, alt, 16}, {K::letterW, alt, 17}, {K::letterE, alt, 18}, {K::letterR, alt, 19},
    {K::letterT, alt, 20}, {K::letterY, alt, 21}, {K::letterU, alt, 22}, {K::letterI, alt, 23},
    {K::letterO, alt, 24}, {K::letterP, alt, 25}, {K::letterA, alt, 30}, {K::letterS, alt, 31},
    {K::letterD, alt, 32}, {K::letterF, alt, 33}, {K::letterG, alt, 34}, {K::letterH, alt, 35},
    {K::letterJ, alt, 36}, {K::letterK, alt, 37}, {K::letterL, alt, 38}, {K::letterZ, alt, 44},
    {K::letterX, alt, 45}, {K::letterC, alt, 46}, {K::letterV, alt, 47}, {K::letterB, alt, 48},
    {K::letterN, alt, 49}, {K::letterM, alt, 50},
    // Shift+Tab
    {K::tab, shift, 15},
    // Ctrl+2, the combination that types code 0
    {K::digit2, ctrl, 3},
};
// clang-format on

// The keys that give a character code of their own, not the layout's character. Ctrl with a
// letter gives the letter's control code (see translateKeyPress).
// clang-format off
constexpr KeyCode kCharacterKeys[] = {
    {K::enter, none, 13}, {K::enter, ctrl, 10}, {K::escape, none, 27}, {K::escape, ctrl, 27},
    {K::tab, none, 9}, {K::backspace, none, 8}, {K::backspace, ctrl, 127},
    // With Ctrl held the layout types nothing, but the PC key still gives a space.
    {K::space, ctrl, 32}, {K::leftBracket, ctrl, 27}, {K::backslash, ctrl, 28},
    {K::rightBracket, ctrl, 29}, {K::digit6, ctrl, 30}, {K::minus, ctrl, 31},
};
// clang-format on

// The cursor or editing key of each keypad key from keypad 0 to the keypad's period; `other`
// for keypad 5, which has none.
constexpr PhysicalKey kKeypadCursorKeys[] = {
    K::insert, K::end,  K::down, K::pageDown, K::left, K::other,
    K::right,  K::home, K::up,   K::pageUp,   K::del,
};

template <std::size_t N>
const KeyCode* find(const KeyCode (&table)[N], PhysicalKey key, Held held) {
  for (const KeyCode& row : table) {
    if (row.key == key && row.held == held) return &row;
  }
  return nullptr;
}

bool isKeypadDigitOrPeriod(PhysicalKey key) {
  return key >= K::keypad0 && key <= K::keypadPeriod;
}

// The keys that type the layout's character when nothing but Shift is held: letters, digits,
// the punctuation keys named here, every other character key, and Space.
bool typesLayoutCharacter(PhysicalKey key) {
  return (key >= K::letterA && key <= K::character) || key == K::space;
}

KeyPress code(Held held, PhysicalKey key) {
  if (const KeyCode* row = find(kExtendedKeys, key, held)) {
    KeyText text(1, '\0');
    text.push_back(static_cast<char>(row->code));
    return {KeyPress::Kind::keyText, text};
  }
  if (const KeyCode* row = find(kCharacterKeys, key, held)) {
    return {KeyPress::Kind::keyText, KeyText(1, static_cast<char>(row->code))};
  }
  return {};
}

}  // namespace

// --- Translation ---------------------------------------------------------------------------------

KeyPress translateKeyPress(PhysicalKey key, Modifiers modifiers) {
  const Held held = heldOf(modifiers);
  if (isKeypadDigitOrPeriod(key)) {
    // Alt with the keypad digits composes character codes on the PC; that is not offered.
    if (held == Held::alt) return {};
    // Shift inverts Num Lock on the keypad; Ctrl always gives the cursor combinations.
    if (modifiers.numLock != modifiers.shift && held != Held::ctrl) {
      return {KeyPress::Kind::typedCharacter, {}};
    }
    key = kKeypadCursorKeys[static_cast<int>(key) - static_cast<int>(K::keypad0)];
  }
  if (key == K::keypadEnter) key = K::enter;
  if (held == Held::ctrl && key >= K::letterA && key <= K::letterZ) {
    const int index = static_cast<int>(key) - static_cast<int>(K::letterA);
    return {KeyPress::Kind::keyText, KeyText(1, static_cast<char>(1 + index))};
  }
  KeyPress press = code(held, key);
  // Shift changes only the keys it is listed with; the others give their own code.
  if (press.kind == KeyPress::Kind::dropped && held == Held::shift) press = code(Held::none, key);
  if (press.kind == KeyPress::Kind::dropped && (held == Held::none || held == Held::shift) &&
      typesLayoutCharacter(key)) {
    press.kind = KeyPress::Kind::typedCharacter;
  }
  return press;
}

LayoutText layoutText(PhysicalKey key, Modifiers modifiers) {
  // With Ctrl or the left Alt the PC gives control codes and extended keys, not the layout's
  // character; the right Alt (AltGr) is no Alt and types the layout's characters.
  if (modifiers.ctrl || modifiers.alt) return {.taken = false, .fallback = 0};
  // Shift with a keypad key and Num Lock off types its digit or period on the PC, but not every
  // platform's layout gives text for it (a browser names the cursor key instead).
  const bool keypadDigits = modifiers.shift && !modifiers.numLock;
  return {.taken = true, .fallback = keypadDigits ? keypadCharacter(key) : '\0'};
}

KeyText translateTypedCharacter(char32_t character) {
  if (character < 0x20 || character == 0x7F) return {};
  const std::optional<std::uint8_t> code = cp866FromUnicode(character);
  // A picture symbol whose code is a control code would act as a control key: refuse it.
  if (!code || *code < 0x20 || *code == 0x7F) return {};
  return KeyText(1, static_cast<char>(*code));
}

char keypadCharacter(PhysicalKey key) {
  if (key == PhysicalKey::keypadPeriod) return '.';
  if (key >= PhysicalKey::keypad0 && key <= PhysicalKey::keypad9) {
    return static_cast<char>('0' +
                             (static_cast<int>(key) - static_cast<int>(PhysicalKey::keypad0)));
  }
  return 0;
}

}  // namespace console
