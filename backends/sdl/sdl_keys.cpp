// SDL's key events and text input into the console's key texts.
#include "backends/sdl/sdl_keys.h"

#include <string_view>

#include "console/cp866.h"

namespace sdl {

using console::decodeUtf8;
using console::KeyPress;
using console::LayoutText;
using console::layoutText;
using console::translateKeyPress;
using console::translateTypedCharacter;

// Turns SDL key presses and typed text into the key texts handed to type_(), with two fields
// carrying state from one event to the next. A press is reduced to a physical key and its
// modifiers, and then either types its text at once or leaves the character to the text input
// event that follows. textInput() types that text unless the press blocked it, and cancels the
// pending fallback. flush() types a fallback still pending, so it has to come after the text event
// belonging to the press has had its chance.
SdlKeys::WindowRequest SdlKeys::keyDown(const SDL_KeyboardEvent& key) {
  const Modifiers held = modifiers(key.keysym.mod);
  const PhysicalKey physical = physicalKey(key.keysym.scancode);
  const LayoutText layout = layoutText(physical, held);
  // Set before the Alt+Enter return, so every press replaces the previous key's verdict and text
  // arriving after this press is judged by this one.
  textBlocked_ = !layout.taken;
  if (held.alt && (physical == PhysicalKey::enter || physical == PhysicalKey::keypadEnter)) {
    // A held chord asks for one toggle only: its repeats return none here and still never reach
    // the key translation.
    return key.repeat == 0 ? WindowRequest::toggleFullScreen : WindowRequest::none;
  }
  const KeyPress press = translateKeyPress(physical, held);
  if (press.kind == KeyPress::Kind::keyText) type_(press.text);
  // A typed character comes as the text input event that follows; when no text comes right
  // after the key, its fallback is typed by flush().
  if (press.kind == KeyPress::Kind::typedCharacter) keypadFallback_ = layout.fallback;
  return WindowRequest::none;
}

void SdlKeys::textInput(const char* utf8) {
  // Cleared even when the text is then dropped as blocked, otherwise flush() would add a character
  // for the same press.
  keypadFallback_ = 0;  // the layout typed the key's character
  if (textBlocked_) return;
  const std::string_view text(utf8);
  // One event can carry several characters; decodeUtf8() moves position past each one, which is
  // what ends the loop.
  for (std::size_t position = 0; position < text.size();) {
    const KeyText key = translateTypedCharacter(decodeUtf8(text, position));
    if (!key.empty()) type_(key);
  }
}

void SdlKeys::flush() {
  if (keypadFallback_ == 0) return;
  // Copied and cleared before typing, so one press yields its fallback at most once.
  const char digit = keypadFallback_;
  keypadFallback_ = 0;
  type_(KeyText(1, digit));
}

PhysicalKey SdlKeys::physicalKey(SDL_Scancode code) {
  // The range mappings rely on PhysicalKey listing its keys in SDL's order without gaps:
  // SDL_SCANCODE_C is 2 past A, so it becomes letterA + 2.
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::letterA) +
                                    (code - SDL_SCANCODE_A));
  }
  // SDL places 0 after 9, on the main row and the keypad alike, so both zeros are left to the
  // switch.
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::digit1) +
                                    (code - SDL_SCANCODE_1));
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::f1) + (code - SDL_SCANCODE_F1));
  }
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::keypad1) +
                                    (code - SDL_SCANCODE_KP_1));
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return PhysicalKey::digit0;
    case SDL_SCANCODE_KP_0:
      return PhysicalKey::keypad0;
    case SDL_SCANCODE_KP_PERIOD:
      return PhysicalKey::keypadPeriod;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
      return PhysicalKey::enter;
    case SDL_SCANCODE_KP_ENTER:
      return PhysicalKey::keypadEnter;
    case SDL_SCANCODE_ESCAPE:
      return PhysicalKey::escape;
    case SDL_SCANCODE_TAB:
      return PhysicalKey::tab;
    case SDL_SCANCODE_BACKSPACE:
      return PhysicalKey::backspace;
    case SDL_SCANCODE_SPACE:
      return PhysicalKey::space;
    case SDL_SCANCODE_HOME:
      return PhysicalKey::home;
    case SDL_SCANCODE_UP:
      return PhysicalKey::up;
    case SDL_SCANCODE_PAGEUP:
      return PhysicalKey::pageUp;
    case SDL_SCANCODE_LEFT:
      return PhysicalKey::left;
    case SDL_SCANCODE_RIGHT:
      return PhysicalKey::right;
    case SDL_SCANCODE_END:
      return PhysicalKey::end;
    case SDL_SCANCODE_DOWN:
      return PhysicalKey::down;
    case SDL_SCANCODE_PAGEDOWN:
      return PhysicalKey::pageDown;
    case SDL_SCANCODE_INSERT:
      return PhysicalKey::insert;
    case SDL_SCANCODE_DELETE:
      return PhysicalKey::del;
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_SYSREQ:
      return PhysicalKey::printScreen;
    case SDL_SCANCODE_PAUSE:
      return PhysicalKey::pause;
    case SDL_SCANCODE_MINUS:
      return PhysicalKey::minus;
    case SDL_SCANCODE_EQUALS:
      return PhysicalKey::equals;
    case SDL_SCANCODE_LEFTBRACKET:
      return PhysicalKey::leftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
      return PhysicalKey::rightBracket;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return PhysicalKey::backslash;  // the same PC key
    // These keys share one value, so a press alone does not tell them apart; the text input event
    // brings the actual character.
    case SDL_SCANCODE_GRAVE:
    case SDL_SCANCODE_SEMICOLON:
    case SDL_SCANCODE_APOSTROPHE:
    case SDL_SCANCODE_COMMA:
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_PLUS:
      return PhysicalKey::character;
    default:
      return PhysicalKey::other;  // modifiers, lock keys, media keys and the like
  }
}

// Either Shift or either Ctrl counts, but only the left Alt does, so right Alt with Enter does not
// toggle full screen. numLock is the state of the lock, not a key being held.
Modifiers SdlKeys::modifiers(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_LALT) != 0,  // the right Alt is AltGr and types characters
          .numLock = (mod & KMOD_NUM) != 0};
}

}  // namespace sdl
