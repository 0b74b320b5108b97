// The flow of screens: program start, title, training runs, continue prompt and farewell, and the
// small procedures the other screens share.
#include <cmath>

#include "console/text.h"
#include "trainer/screens.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace trainer {

using console::roundToInteger;

void Trainer::Run() {
  // Only ProgramEnd gets a LeavingRecord, as run 1 when run_ is still 0 on the title screen; other
  // exceptions pass straight on to RunProgram.
  try {
    console_.enterGraphicsMode();
    console_.clearScreen();
    console_.hideCursor();
    // Each symbol is printed at the top left and its lit pixels are read back, so graphics mode
    // and a cleared screen must come first.
    CaptureGlyphs();
    TitleScreen();
    for (;;) {
      TrainingRun();
      ResultsScreen();
      ContinuePrompt();
    }
  } catch (const console::ProgramEnd&) {
    // However the program ends, the pupil has left.
    records_.record(LeavingRecord{.run = run_ > 0 ? run_ : 1});
    throw;
  }
}

void Trainer::TitleScreen() {
  console_.clearScreen();
  Print(screens::kTitleIntro);
  Print(screens::kTitleTopic);
  // PrintCodes takes the codes off the stream in order, 5, 13 and 28 of them, so reordering
  // kCredits or changing a count would give later credits the wrong characters.
  for (const screens::CreditPlace& credit : screens::kCredits) {
    console_.setTextColor(credit.colour);
    state_.codeCount = static_cast<float>(credit.count);
    state_.codeRow = static_cast<float>(credit.row);
    state_.codeColumn = static_cast<float>(credit.column);
    PrintCodes();
  }

  console_.playTune(texts::kTitleTune);
  Print(screens::kTitlePressSpace);
  WaitSpace();
}

void Trainer::Exercise(void (Trainer::*setUp)(), void (Trainer::*enterAnswers)()) {
  console_.clearScreen();
  Instructions();
  (this->*setUp)();
  (this->*enterAnswers)();
  PressSpace();
}

// Four stages of six exercises make the 24 that kExercisesPerRun in score.cpp divides by, so they
// must change together. An errorCount of 3 gives 21 * 100 / 24 = 87.5, rounded down to 87, which
// earns mark 4.
void Trainer::TrainingRun() {
  ++run_;
  state_.errorCount = 0;
  // Stages 3 and 4 leave this at 1; without the reset a second run would show the Tab hint from
  // its first exercise.
  state_.multiOutputFlag = 0;
  // The stage 1 set-up does not set this flag, so a value left by the last tree record would draw
  // bubbles on its elements.
  state_.inversionFlag = 0;
  stream_.RewindToExercises();

  struct Stage {
    void (Trainer::*setUp)();
    void (Trainer::*enterAnswers)();
  };
  const Stage kStages[] = {
      {&Trainer::SetUpSingleExercise, &Trainer::EnterSingleAnswer},  // single element
      {&Trainer::SetUpSingleExercise, &Trainer::EnterSingleAnswer},  // single inverted element
      {&Trainer::SetUpChainExercise, &Trainer::EnterChainAnswers},   // chain of two
      {&Trainer::SetUpTreeExercise, &Trainer::EnterTreeAnswers},     // tree of three
  };
  for (int stage = 0; stage < 4; ++stage) {
    if (stage == 2) state_.multiOutputFlag = 1;
    // Set before Exercise because the first two table rows are identical: SetUpSingleExercise
    // forces inversion only when stage_ is 2.
    stage_ = stage + 1;
    for (state_.exerciseNumber = 1; state_.exerciseNumber <= 6; state_.exerciseNumber += 1) {
      Exercise(kStages[stage].setUp, kStages[stage].enterAnswers);
    }
  }
}

void Trainer::ContinuePrompt() {
  console_.clearScreen();
  for (const screens::PlacedText& placed : screens::kContinuePrompt) Print(placed);
  for (;;) {
    state_.keyText = console_.pollKey();
    if (state_.keyText.empty()) continue;
    if (KeyIs("1")) {
      console_.clearScreen();
      return;
    }
    if (KeyIs("2")) Farewell();
    // Reached only for keys other than 1 and 2, since Farewell does not return.
    console_.beep();
  }
}

void Trainer::PrintCodes() {
  // The counter starts at 1, so the first character lands one column right of codeColumn: the
  // credit {2, 5, 17, 54} fills row 17, columns 55 to 59.
  for (state_.pixelColumnCounter = 1; state_.pixelColumnCounter <= state_.codeCount;
       state_.pixelColumnCounter += 1) {
    state_.characterCode = stream_.ReadNumber();
    console_.moveCursor(roundToInteger(state_.codeRow),
                        roundToInteger(state_.codeColumn + state_.pixelColumnCounter));
    console_.printText(console::oneCharacterText(roundToInteger(state_.characterCode)));
  }
}

void Trainer::PressSpace() {
  Print(screens::kExercisePressSpace);
  WaitSpace();
}

void Trainer::WaitSpace() {
  for (;;) {
    state_.keyText = console_.pollKey();
    if (state_.keyText.empty()) continue;
    if (KeyIsCode(27)) Farewell();
    if (KeyIs(" ")) return;
    console_.beep();
  }
}

void Trainer::Farewell() {
  console_.clearScreen();
  Print(screens::kGoodbye);
  console_.playTune(texts::kGoodbyeTune);
  console_.endProgram();
}

// An explicit colour wins, then the text's own; when both are kCurrentColour nothing is set, so
// kGoodbye keeps whatever colour came before.
void Trainer::Print(const screens::PlacedText& placed, int colour) {
  if (colour == screens::kCurrentColour) colour = placed.colour;
  if (colour != screens::kCurrentColour) console_.setTextColor(colour);
  if (placed.row != screens::kAtCursor) console_.moveCursor(placed.row, placed.column);
  if (placed.ending == screens::Ending::lineBreak) {
    console_.printLine(placed.text);
  } else {
    console_.printText(placed.text);
  }
}

void Trainer::Instructions() {
  if (state_.multiOutputFlag == 1) {
    for (const screens::PlacedText& placed : screens::kTabHint) Print(placed);
  }
  for (const screens::PlacedText& placed : screens::kHeader) Print(placed);
}

bool Trainer::KeyIs(std::string_view text) const {
  return console::textEquals(state_.keyText, text);
}

bool Trainer::KeyIsCode(int code) const {
  return console::textEquals(state_.keyText, console::oneCharacterText(code));
}

int RunProgram(console::Console& console, std::string* stopMessage, DrillRecords& records) {
  Trainer trainer(console, records);
  try {
    trainer.Run();
  } catch (const console::ProgramEnd& end) {
    // The normal end through Farewell arrives here too; this is the only path on which RunProgram
    // returns a value.
    console.shutDown();
    if (stopMessage) *stopMessage = end.message;
    return end.exitCode;
  } catch (...) {
    // Any other failure still hands the display back before it ends the program.
    console.shutDown();
    throw;
  }
}

}  // namespace trainer
