// The headless back-end: the same console in memory, on a virtual clock, with keys from a script.
//
// Time passes only when the program waits for the tone player or polls without finding a key (one
// player tick per empty poll). Scripted keys are typed either when the type-ahead buffer is empty
// (a pupil who waits for the program) or at a given tick (a pupil typing while a tune plays).
// When the script is used up and the buffer is empty, input has ended and the program ends.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "console/backend.h"
#include "console/virtual_tone_driver.h"

namespace headless {

using console::Backend;
using console::Keyboard;
using console::KeyText;
using console::Screen;
using console::ToneDriver;
using console::VirtualToneDriver;

class HeadlessBackend final : public Backend {
 public:
  // Types a key once the buffer is empty, after the keys scripted before it.
  void type(const KeyText& key);
  // Types every byte of `keys` as its own key, each once the buffer is empty.
  void typeEach(std::string_view keys);
  // Types a key at tick `tick` (or as soon after as the script reaches it), whether or not the
  // buffer is empty; a full buffer refuses it with the bell.
  void typeAt(std::uint64_t tick, const KeyText& key);
  // Keys still in the script.
  std::size_t keysLeft() const { return script_.size(); }

  void openDisplay() override { displayOpen_ = true; }
  void show(const Screen& screen) override;
  KeyText takeKey() override;
  bool inputEnded() const override { return script_.empty() && keyboard_.typeAhead().empty(); }
  bool quitRequested() const override { return false; }
  void idle() override { tones_.advance(1); }
  bool idleUntil(std::uint64_t tick) override { return tones_.idleUntil(tick); }
  ToneDriver& toneDriver() override { return tones_; }
  void restore() override { displayOpen_ = false; }

  VirtualToneDriver& tones() { return tones_; }
  const VirtualToneDriver& tones() const { return tones_; }
  std::uint64_t now() const { return tones_.now(); }
  bool displayOpen() const { return displayOpen_; }
  // Called at the start of every poll for keys, before scripted keys are typed.
  std::function<void()> onPoll;
  // Called whenever the picture changed, with the screen and the time.
  std::function<void(const Screen&, std::uint64_t)> onShow;

 private:
  struct ScriptedKey {
    KeyText key;
    bool timed = false;
    std::uint64_t tick = 0;
  };
  // Types the scripted keys that are due into the type-ahead buffer.
  void typeDueKeys();

  std::deque<ScriptedKey> script_;
  Keyboard keyboard_;
  VirtualToneDriver tones_;
  bool displayOpen_ = false;
};

}  // namespace headless
