// The console: every screen, pixel, sound and keyboard operation the trainer calls, on one
// back-end.
//
// Each operation has finished, and its effect is on the display, when it returns. Values out of
// range stop the program with "Illegal function call" (exit code 1, display restored); endProgram
// silences the sound, restores the display and ends the program with exit code 0; so does a quit
// the back-end reports, with the end it gives (exit code 1 and a line when the display was lost).
// All unwind to the program entry as a ProgramEnd.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/keyboard.h"
#include "console/pixels.h"
#include "console/program_end.h"
#include "console/screen.h"
#include "console/sound.h"

namespace console {

class Console {
 public:
  explicit Console(Backend& backend);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // --- Screen and text ---------------------------------------------------------------------------
  void enterGraphicsMode();
  void clearScreen();
  void setTextColor(int colour);
  void moveCursor(int row, int column);
  void hideCursor();
  void printText(std::string_view text);
  void printLine(std::string_view text);
  void printNumber(float value);

  // --- Pixels ------------------------------------------------------------------------------------
  void setPixel(float x, float y, int colour);
  int readPixel(float x, float y);
  void drawLine(float x1, float y1, float x2, float y2, int colour = kCurrentColour);
  void drawBox(float x1, float y1, float x2, float y2, int colour = kCurrentColour);
  void fillBox(float x1, float y1, float x2, float y2, int colour = kCurrentColour);
  void drawCircle(float x, float y, float radius, int colour = kCurrentColour);

  // --- Sound -------------------------------------------------------------------------------------
  void playTune(std::string_view tune);
  void playTone(std::int16_t frequency, float duration);
  void beep();

  // --- Time --------------------------------------------------------------------------------------
  // Player ticks since the back-end started, on its tone driver's clock (the virtual clock on the
  // headless back-end); they never go back.
  std::uint64_t now() const { return backend_.toneDriver().now(); }

  // --- Keyboard and program end ------------------------------------------------------------------
  // The oldest waiting key, or empty text; never waits (an empty poll idles briefly). Ends the
  // program when a quit was requested or no key can ever come again.
  KeyText pollKey();
  [[noreturn]] void endProgram();
  // Silences the sound at once and hands the display back. Idempotent; the program entry calls it
  // whatever way the program ends.
  void shutDown();

  const Screen& screen() const { return screen_; }

 private:
  // Hands a changed picture to the back-end.
  void shown();
  // Ends the program as the back-end says when it reports a quit (after a wait it may have cut
  // short).
  void endOnQuit();

  Backend& backend_;
  Screen screen_;
  Sound sound_;
};

}  // namespace console
