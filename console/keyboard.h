// The keyboard as the trainer polls it: key texts, the type-ahead buffer, and the translation of
// physical key presses into key texts.
//
// A key text has 0, 1 or 2 bytes: empty when no key waits, one CP866 character code 1..255, or
// code 0 followed by the PC scan code of an extended key. Keys that have no key text (unlisted
// extended keys, Ctrl+Break) are dropped before they reach the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "console/text.h"

namespace console {

using KeyText = Text;

// Keys pressed while the program is busy, oldest first.
class TypeAhead {
 public:
  static constexpr int kCapacity = 15;

  // Adds a key; false (and nothing stored) when the buffer is full or the text is empty.
  bool push(const KeyText& key);
  // Takes the oldest key out; empty text when none waits.
  KeyText pop();
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == kCapacity; }
  int size() const { return count_; }
  void clear() { head_ = count_ = 0; }

 private:
  struct Entry {
    std::uint8_t length = 0;
    std::array<char, 2> bytes{};
  };
  std::array<Entry, kCapacity> entries_{};
  int head_ = 0;
  int count_ = 0;
};

// Keys from somewhere other than the keyboard, such as standard input when it is a file or a pipe.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key without waiting: its key text, empty text when none has come yet, nullopt once
  // no key can ever come again.
  virtual std::optional<KeyText> poll() = 0;
  // The descriptor that turns readable when a key may have come, for a back-end that sleeps
  // until one does; -1 when the source has none (the back-end then looks at every wake-up).
  virtual int wakeDescriptor() const { return -1; }
};

// The one way keys enter a back-end: the keyboard's presses go into the one type-ahead buffer,
// or, when a key source replaces the keyboard, every key comes from it and presses are ignored.
class Keyboard {
 public:
  explicit Keyboard(std::unique_ptr<KeySource> source = nullptr) : source_(std::move(source)) {}

  // A key pressed on the keyboard. False when the full buffer refuses it: the back-end rings the
  // bell, as the PC keyboard does. Ignored (true) when a key source replaces the keyboard.
  bool press(const KeyText& key);
  // The oldest waiting key, or the key source's next one; empty text when none waits.
  KeyText take();
  // True once no key can ever come again: the key source has ended.
  bool ended() const { return sourceEnded_; }
  // The key source's wake-up descriptor; -1 without a key source or when it has none.
  int wakeDescriptor() const { return source_ ? source_->wakeDescriptor() : -1; }
  const TypeAhead& typeAhead() const { return typeAhead_; }

 private:
  TypeAhead typeAhead_;
  std::unique_ptr<KeySource> source_;
  bool sourceEnded_ = false;
};

// Keys that do not type a character of the keyboard layout, named by their place on the PC
// keyboard. Letter and digit keys are named by their place too (the US layout's legend).
enum class PhysicalKey : std::uint8_t {
  other,
  enter,
  keypadEnter,
  escape,
  tab,
  backspace,
  space,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  pageUp,
  left,
  right,
  end,
  down,
  pageDown,
  insert,
  del,
  keypad0,
  keypad1,
  keypad2,
  keypad3,
  keypad4,
  keypad5,
  keypad6,
  keypad7,
  keypad8,
  keypad9,
  keypadPeriod,
  printScreen,
  pause,
  letterA,
  letterB,
  letterC,
  letterD,
  letterE,
  letterF,
  letterG,
  letterH,
  letterI,
  letterJ,
  letterK,
  letterL,
  letterM,
  letterN,
  letterO,
  letterP,
  letterQ,
  letterR,
  letterS,
  letterT,
  letterU,
  letterV,
  letterW,
  letterX,
  letterY,
  letterZ,
  digit0,
  digit1,
  digit2,
  digit3,
  digit4,
  digit5,
  digit6,
  digit7,
  digit8,
  digit9,
  minus,
  equals,
  leftBracket,
  rightBracket,
  backslash,
  // Any other key that types a character; its character comes as text.
  character,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // the left Alt; the right Alt (AltGr) types layout characters
  bool numLock = false;
};

// What a key press gives, by the key and the held modifiers.
struct KeyPress {
  enum class Kind {
    dropped,        // no key text: unlisted extended key, Ctrl+Break, a lone modifier
    keyText,        // `text` is the key text
    typedCharacter  // the key types a character of the layout: take it from the text input
  };
  Kind kind = Kind::dropped;
  KeyText text;
};

KeyPress translateKeyPress(PhysicalKey key, Modifiers modifiers);

// The key text of a character typed in the keyboard layout (a Unicode character); empty when the
// character has no CP866 code or is a control character.
KeyText translateTypedCharacter(char32_t character);

// How the layout's text for a key press is taken. With Ctrl or the left Alt held the layout's
// text (a letter, a digit) is not typed: the press gives its control code or extended key, or
// nothing. Without them it is, and when the press is a keypad key with Shift and Num Lock off
// and the layout gives no text for it, the key's digit or period is typed instead, as on the PC.
struct LayoutText {
  bool taken = false;  // the layout's text for this press is typed
  char fallback = 0;   // typed when the layout gives no text for this press; 0 for nothing
};
LayoutText layoutText(PhysicalKey key, Modifiers modifiers);

// The character a key of the numeric keypad types in every layout: its digit, or "." for the
// period; 0 for any other key. A platform whose layout gives no text for Shift with a keypad key
// (Num Lock off) types this, as the PC does.
char keypadCharacter(PhysicalKey key);

}  // namespace console
