// The console's operations on its screen, sound and back-end; each hands a changed picture to the
// back-end before it returns, and the keyboard and sound calls end the program on a quit.
#include "console/console.h"

namespace console {

// The back-end serves the sound twice: it supplies the tone driver, and it is the waiter that
// sleeps while the player's ticks pass. Only a reference is kept, so it must outlive the console.
Console::Console(Backend& backend) : backend_(backend), sound_(backend.toneDriver(), backend) {}

void Console::shown() {
  if (screen_.takeChanged()) backend_.show(screen_);
}

// --- Screen and text -----------------------------------------------------------------------------

void Console::enterGraphicsMode() {
  // Already in graphics mode, the call neither opens the display again nor touches the picture.
  if (screen_.mode() == ScreenMode::graphics) return;
  backend_.openDisplay();
  screen_.enterGraphicsMode();
  // Marked by hand so that shown() hands over a first picture even if the mode switch recorded no
  // change.
  screen_.markChanged();
  shown();
}

void Console::clearScreen() {
  screen_.clearScreen();
  shown();
}

void Console::setTextColor(int colour) {
  screen_.setTextColor(colour);
}

void Console::moveCursor(int row, int column) {
  screen_.moveCursor(row, column);
}

void Console::hideCursor() {
  screen_.hideCursor();
}

void Console::printText(std::string_view text) {
  screen_.printText(text);
  shown();
}

void Console::printLine(std::string_view text) {
  screen_.printLine(text);
  shown();
}

void Console::printNumber(float value) {
  screen_.printNumber(value);
  shown();
}

// --- Pixels --------------------------------------------------------------------------------------

void Console::setPixel(float x, float y, int colour) {
  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function.
  console::setPixel(screen_, x, y, colour);
  shown();
}

int Console::readPixel(float x, float y) {
  return console::readPixel(screen_, x, y);
}

void Console::drawLine(float x1, float y1, float x2, float y2, int colour) {
  console::drawLine(screen_, x1, y1, x2, y2, colour);
  shown();
}

void Console::drawBox(float x1, float y1, float x2, float y2, int colour) {
  console::drawBox(screen_, x1, y1, x2, y2, colour);
  shown();
}

void Console::fillBox(float x1, float y1, float x2, float y2, int colour) {
  console::fillBox(screen_, x1, y1, x2, y2, colour);
  shown();
}

void Console::drawCircle(float x, float y, float radius, int colour) {
  console::drawCircle(screen_, x, y, radius, colour);
  shown();
}

// --- Sound ---------------------------------------------------------------------------------------

void Console::playTune(std::string_view tune) {
  sound_.playTune(tune);
  // A quit only cuts the sound's wait short and lets the call return; this check turns it into the
  // program's end.
  endOnQuit();
}

void Console::playTone(std::int16_t frequency, float duration) {
  sound_.playTone(frequency, duration);
  endOnQuit();
}

void Console::beep() {
  sound_.beep();
  endOnQuit();
}

// --- Keyboard and program end --------------------------------------------------------------------

KeyText Console::pollKey() {
  // The key is taken before the quit check, so a quit discards it. The end of input counts only on
  // an empty poll, so keys still waiting are delivered first.
  KeyText key = backend_.takeKey();
  endOnQuit();
  if (key.empty()) {
    if (backend_.inputEnded()) endProgram();
    backend_.idle();
  }
  return key;
}

void Console::endOnQuit() {
  if (!backend_.quitRequested()) return;
  // The ending is fetched before shutDown() hands the display back, and thrown only after that.
  ProgramEnd end = backend_.quitEnding();
  shutDown();
  throw end;
}

void Console::shutDown() {
  // Runs again at the program entry after endOnQuit() or endProgram(), so both steps must bear
  // repetition.
  sound_.silence();
  backend_.restore();
}

void Console::endProgram() {
  shutDown();
  throw ProgramEnd{0, {}};
}

}  // namespace console
