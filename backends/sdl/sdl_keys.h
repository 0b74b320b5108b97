// The keyboard of the SDL back-end: SDL's key and text events turned into the console's key
// texts. A key press is named by its place on the PC keyboard (its scancode); the character it
// types in the pupil's layout comes as the text event that follows it.
#pragma once

#include <SDL.h>

#include <functional>

#include "console/keyboard.h"

namespace sdl {

using console::KeyText;
using console::Modifiers;
using console::PhysicalKey;

class SdlKeys {
 public:
  // `type` receives each key text in the order typed.
  explicit SdlKeys(std::function<void(const KeyText&)> type) : type_(std::move(type)) {}

  // What a key event asks of the window rather than of the program.
  enum class WindowRequest { none, toggleFullScreen };

  // A key press (SDL_KEYDOWN). Alt+Enter never reaches the program: it asks for the toggle.
  WindowRequest keyDown(const SDL_KeyboardEvent& key);
  // Text that the layout typed (SDL_TEXTINPUT).
  void textInput(const char* utf8);
  // Called before every other event and after the last one: a Shift+keypad key whose text did not
  // follow types its digit now.
  void flush();

  static PhysicalKey physicalKey(SDL_Scancode code);
  static Modifiers modifiers(Uint16 mod);

 private:
  std::function<void(const KeyText&)> type_;
  bool textBlocked_ = false;  // the last key press was with Ctrl or the left Alt
  char keypadFallback_ = 0;   // the digit of a Shift+keypad key whose text has not come yet
};

}  // namespace sdl
