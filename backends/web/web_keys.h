// The keyboard of the web back-end: the page's key events turned into the console's key texts. A
// key press is named by its place on the keyboard (the DOM event's `code`); the character it types
// in the pupil's layout is the event's `key`. The page queues the events as they come (Alt+Enter
// goes to full screen and never reaches the program); they are translated here, in order, when
// the program polls or waits.
#pragma once

#include <functional>
#include <string_view>

#include "console/keyboard.h"

namespace web {

using console::KeyText;
using console::Modifiers;
using console::PhysicalKey;

class WebKeys {
 public:
  // The modifier bits the page sends with a key event.
  enum ModifierBit { kShift = 1, kCtrl = 2, kLeftAlt = 4, kNumLock = 8 };

  // `type` receives each key text in the order typed.
  explicit WebKeys(std::function<void(const KeyText&)> type) : type_(std::move(type)) {}

  // Takes every key event the page has queued.
  void pump();
  // One key press: its `code`, its `key` and the modifier bits.
  void keyDown(std::string_view code, std::string_view key, int modifierBits);

  static PhysicalKey physicalKey(std::string_view code);
  static Modifiers modifiers(int modifierBits);

 private:
  std::function<void(const KeyText&)> type_;
};

}  // namespace web
