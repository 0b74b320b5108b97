// The page's DOM key events into the console's key texts: the key's place by its code, the
// character it types by its key.
#include "backends/web/web_keys.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <array>
#include <utility>

#include "console/cp866.h"

namespace web {

using console::decodeUtf8;
using console::KeyPress;
using console::LayoutText;
using console::layoutText;
using console::translateKeyPress;
using console::translateTypedCharacter;

namespace {

// The page's side (page.js): the oldest queued key event into the two buffers, its modifier bits
// plus 1 as the result; 0 when none is queued.
// clang-format off
EM_JS(int, web_keys_next, (char* code, int codeSize, char* key, int keySize),
      { return LogicTrainerPage.nextKey(code, codeSize, key, keySize); });
// clang-format on

// Keys named by `code` that are not letters, digits, function or keypad digit keys.
constexpr std::array<std::pair<std::string_view, PhysicalKey>, 39> kNamedKeys{{
    {"Enter", PhysicalKey::enter},
    {"NumpadEnter", PhysicalKey::keypadEnter},
    {"Escape", PhysicalKey::escape},
    {"Tab", PhysicalKey::tab},
    {"Backspace", PhysicalKey::backspace},
    {"Space", PhysicalKey::space},
    {"Home", PhysicalKey::home},
    {"ArrowUp", PhysicalKey::up},
    {"PageUp", PhysicalKey::pageUp},
    {"ArrowLeft", PhysicalKey::left},
    {"ArrowRight", PhysicalKey::right},
    {"End", PhysicalKey::end},
    {"ArrowDown", PhysicalKey::down},
    {"PageDown", PhysicalKey::pageDown},
    {"Insert", PhysicalKey::insert},
    {"Delete", PhysicalKey::del},
    {"NumpadDecimal", PhysicalKey::keypadPeriod},
    {"NumpadComma", PhysicalKey::keypadPeriod},
    {"PrintScreen", PhysicalKey::printScreen},
    {"Pause", PhysicalKey::pause},
    {"Minus", PhysicalKey::minus},
    {"Equal", PhysicalKey::equals},
    {"BracketLeft", PhysicalKey::leftBracket},
    {"BracketRight", PhysicalKey::rightBracket},
    {"Backslash", PhysicalKey::backslash},
    {"IntlBackslash", PhysicalKey::character},
    {"Backquote", PhysicalKey::character},
    {"Semicolon", PhysicalKey::character},
    {"Quote", PhysicalKey::character},
    {"Comma", PhysicalKey::character},
    {"Period", PhysicalKey::character},
    {"Slash", PhysicalKey::character},
    {"IntlRo", PhysicalKey::character},
    {"IntlYen", PhysicalKey::character},
    {"NumpadDivide", PhysicalKey::character},
    {"NumpadMultiply", PhysicalKey::character},
    {"NumpadSubtract", PhysicalKey::character},
    {"NumpadAdd", PhysicalKey::character},
    {"NumpadEqual", PhysicalKey::character},
}};

// The one character of a `key` that types a single character; 0 for names such as "Enter".
char32_t singleCharacter(std::string_view key) {
  std::size_t position = 0;
  if (key.empty()) return 0;
  const char32_t character = decodeUtf8(key, position);
  return position == key.size() ? character : 0;
}

bool indexed(std::string_view code, std::string_view prefix, int count, int& index) {
  if (code.size() <= prefix.size() || code.substr(0, prefix.size()) != prefix) return false;
  const std::string_view rest = code.substr(prefix.size());
  int value = 0;
  for (char c : rest) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
    } else if (rest.size() == 1 && c >= 'A' && c <= 'Z') {
      value = c - 'A';
    } else {
      return false;
    }
  }
  if (value >= count) return false;
  index = value;
  return true;
}

PhysicalKey offset(PhysicalKey first, int by) {
  return static_cast<PhysicalKey>(static_cast<int>(first) + by);
}

}  // namespace

void WebKeys::pump() {
  std::array<char, 32> code{};
  std::array<char, 32> key{};
  while (true) {
    const int result = web_keys_next(code.data(), code.size(), key.data(), key.size());
    if (result == 0) return;
    keyDown(code.data(), key.data(), result - 1);
  }
}

void WebKeys::keyDown(std::string_view code, std::string_view key, int modifierBits) {
  const Modifiers held = modifiers(modifierBits);
  const PhysicalKey physical = physicalKey(code);
  const KeyPress press = translateKeyPress(physical, held);
  if (press.kind == KeyPress::Kind::keyText) {
    type_(press.text);
    return;
  }
  if (press.kind != KeyPress::Kind::typedCharacter) return;
  const LayoutText layout = layoutText(physical, held);
  if (!layout.taken) return;
  const char32_t character = singleCharacter(key);
  if (character != 0) {
    const KeyText text = translateTypedCharacter(character);
    if (!text.empty()) type_(text);
    return;
  }
  // When `key` holds no character: a browser names the cursor key for Shift with a keypad key.
  if (layout.fallback != 0) type_(KeyText(1, layout.fallback));
}

PhysicalKey WebKeys::physicalKey(std::string_view code) {
  int index = 0;
  if (indexed(code, "Key", 26, index)) return offset(PhysicalKey::letterA, index);
  if (indexed(code, "Digit", 10, index)) return offset(PhysicalKey::digit0, index);
  if (indexed(code, "Numpad", 10, index)) return offset(PhysicalKey::keypad0, index);
  if (indexed(code, "F", 13, index) && index >= 1) return offset(PhysicalKey::f1, index - 1);
  for (const auto& [name, key] : kNamedKeys) {
    if (name == code) return key;
  }
  return PhysicalKey::other;  // modifiers, lock keys, media keys and the like
}

Modifiers WebKeys::modifiers(int bits) {
  return {.shift = (bits & kShift) != 0,
          .ctrl = (bits & kCtrl) != 0,
          .alt = (bits & kLeftAlt) != 0,
          .numLock = (bits & kNumLock) != 0};
}

}  // namespace web
