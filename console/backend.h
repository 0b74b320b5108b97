// The platform under the console, one interface for every back-end (SDL, headless, web): a
// display for the image, the one keyboard, a way to give the processor away, and the driver
// that ticks the tone player. The console and the trainer never see which back-end runs.
//
// Every call comes from the program's thread. A back-end never calls up into the console: it
// reports a quit (window closed, termination signal) through quitRequested(), and the console
// ends the program at its next poll or after the wait that the quit cut short.
#pragma once

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/sound.h"

namespace console {

class Backend {
 public:
  virtual ~Backend() = default;

  // --- Display -----------------------------------------------------------------------------------
  // The graphics screen is being shown for the first time (open the window).
  virtual void openDisplay() = 0;
  // The image changed: it must be on the display within one display refresh.
  virtual void show(const Screen& screen) = 0;

  // --- Keyboard ----------------------------------------------------------------------------------
  // The oldest waiting key, out of the back-end's one type-ahead buffer (or from the key source
  // that replaces the keyboard); empty text when none waits. Never waits. Also keeps the window
  // alive and shows a pending picture.
  virtual KeyText takeKey() = 0;
  // True when no key can ever come again (the key source or the script is used up) and none
  // waits: the console then ends the program, as at the end of standard input.
  virtual bool inputEnded() const = 0;
  // True once the window was closed or a termination signal arrived.
  virtual bool quitRequested() const = 0;

  // --- Time --------------------------------------------------------------------------------------
  // Gives the processor away after a poll that found no key: until a key or a window event may
  // have come, or the next present is due (real time), or one player tick (virtual clock).
  virtual void idle() = 0;
  // The driver that ticks the tone player. Its waits return early when a quit is requested.
  virtual ToneDriver& toneDriver() = 0;

  // --- End ---------------------------------------------------------------------------------------
  // Hands the display and everything changed at start back to the system. Idempotent.
  virtual void restore() = 0;
};

}  // namespace console
