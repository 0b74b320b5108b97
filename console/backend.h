// The platform under the console, one interface for every back-end (SDL, headless, web): a
// display for the image, the one keyboard, the ways to give the processor away (after an empty
// poll, and while a wait for the tone player lasts), and the driver that ticks the tone player.
// The console and the trainer never see which back-end runs.
//
// Every call comes from the program's thread. A back-end never calls up into the console: it
// reports a quit (window closed, termination signal, the display lost) through quitRequested(),
// and the console ends the program at its next poll or after the wait that the quit cut short,
// with the end quitEnding() gives.
#pragma once

#include "console/keyboard.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/sound.h"

namespace console {

class Backend : public ToneWaiter {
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
  // True once the window was closed, a termination signal arrived or the display was lost.
  virtual bool quitRequested() const = 0;
  // How a requested quit ends the program: exit code 0 and no message when the pupil or the
  // system asked for it; exit code 1 and the line that says why when the display was lost.
  virtual ProgramEnd quitEnding() const { return {}; }

  // --- Time --------------------------------------------------------------------------------------
  // Gives the processor away after a poll that found no key: until a key or a window event may
  // have come, or the next present is due (real time), or one player tick (virtual clock).
  virtual void idle() = 0;
  // While a wait for the tone player lasts (ToneWaiter): gives the processor away until the tick
  // the wait looks for is due on the tone driver's clock, or until a key, a window event or a
  // present may want the program; keeps the window alive and the keys coming. False once a quit
  // is requested.
  bool idleUntil(std::uint64_t tick) override = 0;
  // The driver that ticks the tone player; the console's waits on it give the processor away
  // through idleUntil().
  virtual ToneDriver& toneDriver() = 0;

  // --- End ---------------------------------------------------------------------------------------
  // Hands the display and everything changed at start back to the system. Idempotent.
  virtual void restore() = 0;
};

}  // namespace console
