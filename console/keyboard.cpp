// The type-ahead buffer and the translation of key presses into key texts, as the PC keyboard
// produces them: one CP866 character code, or code 0 and the scan code of an extended key.
//
// Sections: type-ahead buffer, keyboard, key texts by kind of key, translation.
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

// --- Key texts by kind of key --------------------------------------------------------------------

namespace {

KeyPress dropped() {
  return {};
}

KeyPress character(int code) {
  return {KeyPress::Kind::keyText, KeyText(1, static_cast<char>(code))};
}

KeyPress extended(int scanCode) {
  KeyText text(1, '\0');
  text.push_back(static_cast<char>(scanCode));
  return {KeyPress::Kind::keyText, text};
}

KeyPress typed() {
  return {KeyPress::Kind::typedCharacter, {}};
}

bool isLetter(PhysicalKey key) {
  return key >= PhysicalKey::letterA && key <= PhysicalKey::letterZ;
}

bool isDigit(PhysicalKey key) {
  return key >= PhysicalKey::digit0 && key <= PhysicalKey::digit9;
}

bool isFunctionKey(PhysicalKey key) {
  return key >= PhysicalKey::f1 && key <= PhysicalKey::f12;
}

bool isKeypadDigitOrPeriod(PhysicalKey key) {
  return (key >= PhysicalKey::keypad0 && key <= PhysicalKey::keypad9) ||
         key == PhysicalKey::keypadPeriod;
}

// The PC scan codes of the letter keys A..Z.
constexpr std::uint8_t kLetterScanCodes[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // A..M
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // N..Z
};

KeyPress functionKey(PhysicalKey key, Modifiers modifiers) {
  const int index = static_cast<int>(key) - static_cast<int>(PhysicalKey::f1);  // 0..11
  if (index < 10) {
    if (modifiers.alt) return extended(104 + index);
    if (modifiers.ctrl) return extended(94 + index);
    if (modifiers.shift) return extended(84 + index);
    return extended(59 + index);
  }
  const int eleventhOrTwelfth = index - 10;  // 0 for F11, 1 for F12
  if (modifiers.alt) return extended(139 + eleventhOrTwelfth);
  if (modifiers.ctrl) return extended(137 + eleventhOrTwelfth);
  if (modifiers.shift) return extended(135 + eleventhOrTwelfth);
  return extended(133 + eleventhOrTwelfth);
}

// The cursor and editing keys, by the grey block's key; the keypad maps onto these.
KeyPress navigationKey(PhysicalKey key, Modifiers modifiers) {
  if (modifiers.alt) return dropped();
  if (modifiers.ctrl) {
    switch (key) {
      case PhysicalKey::left:
        return extended(115);
      case PhysicalKey::right:
        return extended(116);
      case PhysicalKey::end:
        return extended(117);
      case PhysicalKey::pageDown:
        return extended(118);
      case PhysicalKey::home:
        return extended(119);
      case PhysicalKey::pageUp:
        return extended(132);
      default:
        return dropped();
    }
  }
  switch (key) {
    case PhysicalKey::home:
      return extended(71);
    case PhysicalKey::up:
      return extended(72);
    case PhysicalKey::pageUp:
      return extended(73);
    case PhysicalKey::left:
      return extended(75);
    case PhysicalKey::right:
      return extended(77);
    case PhysicalKey::end:
      return extended(79);
    case PhysicalKey::down:
      return extended(80);
    case PhysicalKey::pageDown:
      return extended(81);
    case PhysicalKey::insert:
      return extended(82);
    case PhysicalKey::del:
      return extended(83);
    default:
      return dropped();
  }
}

// The keypad key's cursor or editing meaning; `other` for keypad 5, which has none.
PhysicalKey keypadNavigation(PhysicalKey key) {
  switch (key) {
    case PhysicalKey::keypad0:
      return PhysicalKey::insert;
    case PhysicalKey::keypad1:
      return PhysicalKey::end;
    case PhysicalKey::keypad2:
      return PhysicalKey::down;
    case PhysicalKey::keypad3:
      return PhysicalKey::pageDown;
    case PhysicalKey::keypad4:
      return PhysicalKey::left;
    case PhysicalKey::keypad6:
      return PhysicalKey::right;
    case PhysicalKey::keypad7:
      return PhysicalKey::home;
    case PhysicalKey::keypad8:
      return PhysicalKey::up;
    case PhysicalKey::keypad9:
      return PhysicalKey::pageUp;
    case PhysicalKey::keypadPeriod:
      return PhysicalKey::del;
    default:
      return PhysicalKey::other;
  }
}

KeyPress keypadKey(PhysicalKey key, Modifiers modifiers) {
  // Alt with the keypad digits composes character codes on the PC; that is not offered.
  if (modifiers.alt) return dropped();
  // Shift inverts Num Lock on the keypad; Ctrl always gives the cursor combinations.
  const bool digits = modifiers.numLock != modifiers.shift;
  if (digits && !modifiers.ctrl) return typed();
  const PhysicalKey navigation = keypadNavigation(key);
  if (navigation == PhysicalKey::other) return dropped();
  return navigationKey(navigation, {.shift = false, .ctrl = modifiers.ctrl});
}

KeyPress letterKey(PhysicalKey key, Modifiers modifiers) {
  const int index = static_cast<int>(key) - static_cast<int>(PhysicalKey::letterA);  // 0..25
  if (modifiers.alt) return extended(kLetterScanCodes[index]);
  if (modifiers.ctrl) return character(1 + index);
  return typed();
}

KeyPress digitKey(PhysicalKey key, Modifiers modifiers) {
  const int digit = static_cast<int>(key) - static_cast<int>(PhysicalKey::digit0);
  if (modifiers.alt) return extended(digit == 0 ? 129 : 119 + digit);
  if (modifiers.ctrl) {
    if (digit == 2) return extended(3);  // the combination that types code 0
    if (digit == 6) return character(30);
    return dropped();
  }
  return typed();
}

// Minus, equals, the brackets and the backslash.
KeyPress punctuationKey(PhysicalKey key, Modifiers modifiers) {
  if (modifiers.alt) {
    if (key == PhysicalKey::minus) return extended(130);
    if (key == PhysicalKey::equals) return extended(131);
    return dropped();
  }
  if (modifiers.ctrl) {
    switch (key) {
      case PhysicalKey::minus:
        return character(31);
      case PhysicalKey::leftBracket:
        return character(27);
      case PhysicalKey::backslash:
        return character(28);
      case PhysicalKey::rightBracket:
        return character(29);
      default:
        return dropped();
    }
  }
  return typed();
}

}  // namespace

// --- Translation ---------------------------------------------------------------------------------

KeyPress translateKeyPress(PhysicalKey key, Modifiers modifiers) {
  if (isFunctionKey(key)) return functionKey(key, modifiers);
  if (isLetter(key)) return letterKey(key, modifiers);
  if (isDigit(key)) return digitKey(key, modifiers);
  if (isKeypadDigitOrPeriod(key)) return keypadKey(key, modifiers);
  switch (key) {
    case PhysicalKey::enter:
    case PhysicalKey::keypadEnter:
      if (modifiers.alt) return dropped();
      return character(modifiers.ctrl ? 10 : 13);
    case PhysicalKey::escape:
      return modifiers.alt ? dropped() : character(27);
    case PhysicalKey::tab:
      if (modifiers.alt || modifiers.ctrl) return dropped();
      return modifiers.shift ? extended(15) : character(9);
    case PhysicalKey::backspace:
      if (modifiers.alt) return dropped();
      return character(modifiers.ctrl ? 127 : 8);
    case PhysicalKey::space:
      if (modifiers.alt) return dropped();
      // With Ctrl held the layout types nothing, but the PC key still gives a space.
      return modifiers.ctrl ? character(32) : typed();
    case PhysicalKey::home:
    case PhysicalKey::up:
    case PhysicalKey::pageUp:
    case PhysicalKey::left:
    case PhysicalKey::right:
    case PhysicalKey::end:
    case PhysicalKey::down:
    case PhysicalKey::pageDown:
    case PhysicalKey::insert:
    case PhysicalKey::del:
      return navigationKey(key, modifiers);
    case PhysicalKey::printScreen:
      return modifiers.ctrl && !modifiers.alt ? extended(114) : dropped();
    case PhysicalKey::minus:
    case PhysicalKey::equals:
    case PhysicalKey::leftBracket:
    case PhysicalKey::rightBracket:
    case PhysicalKey::backslash:
      return punctuationKey(key, modifiers);
    case PhysicalKey::character:
      return modifiers.alt || modifiers.ctrl ? dropped() : typed();
    case PhysicalKey::pause:  // Pause, and Ctrl+Break
    default:
      return dropped();
  }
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
