// The platform under the console: a display for the image, a source of key presses, a way to
// give the processor away, and the driver that ticks the tone player. The SDL2 back-end and the
// headless back-end offer the same few verbs; the console and the trainer never see which runs.
#pragma once

#include <functional>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/sound.h"

namespace console {

class Backend {
 public:
  virtual ~Backend() = default;

  // The graphics screen is being shown for the first time (open the window).
  virtual void openDisplay() = 0;
  // The image changed: it must be on the display within one display refresh.
  virtual void show(const Screen& screen) = 0;
  // Moves keys that have arrived into the type-ahead buffer; a key that finds it full is refused
  // with the bell. Also keeps the window alive and shows a pending picture.
  virtual void pumpKeys(TypeAhead& typeAhead) = 0;
  // True when no key can ever come again (scripted input used up): the console then ends the
  // program, as at the end of standard input.
  virtual bool inputEnded() const { return false; }
  // True when the window was closed or a termination signal arrived.
  virtual bool quitRequested() const { return false; }
  // Gives the processor away briefly: at most about a millisecond in real time, one player tick on
  // a virtual clock. Called by every poll that finds no key.
  virtual void idle() = 0;
  // The driver that ticks the tone player.
  virtual ToneDriver& toneDriver() = 0;
  // Hands the display and everything changed at start back to the system. Idempotent.
  virtual void restore() = 0;

  // Set by the console: ends the program (it does not return). A back-end calls it on the
  // program's thread when the window is closed or a termination signal arrives while the program
  // waits (for a key or for the tone player).
  std::function<void()> quitHandler;
};

}  // namespace console
