// The flow of screens: program start, title, training runs, continue prompt and farewell, and the
// small procedures the other screens share.
#include <cmath>

#include "console/text.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace trainer {

using console::roundToInteger;

void Trainer::Run() {
  console_.enterGraphicsMode();
  console_.clearScreen();
  console_.hideCursor();
  CaptureGlyphs();
  TitleScreen();
  for (;;) {
    TrainingRun();
    ResultsScreen();
    ContinuePrompt();
  }
}

void Trainer::TitleScreen() {
  console_.clearScreen();
  console_.setTextColor(14);
  console_.moveCursor(9, 10);
  console_.printLine(texts::kTitleIntro);
  console_.setTextColor(11);
  console_.moveCursor(11, 20);
  console_.printLine(texts::kTitleTopic);

  struct Credit {
    int colour, count, row, column;
  };
  constexpr Credit kCredits[] = {{2, 5, 17, 54}, {10, 13, 17, 60}, {5, 28, 18, 50}};
  for (const Credit& credit : kCredits) {
    console_.setTextColor(credit.colour);
    state_.codeCount = static_cast<float>(credit.count);
    state_.codeRow = static_cast<float>(credit.row);
    state_.codeColumn = static_cast<float>(credit.column);
    PrintCodes();
  }

  console_.playTune(texts::kTitleTune);
  console_.setTextColor(6);
  console_.moveCursor(22, 25);
  console_.printLine(texts::kPressSpace);
  WaitSpace();
}

void Trainer::Exercise(void (Trainer::*setUp)(), void (Trainer::*enterAnswers)()) {
  console_.clearScreen();
  Instructions();
  (this->*setUp)();
  (this->*enterAnswers)();
  PressSpace();
}

void Trainer::TrainingRun() {
  state_.errorCount = 0;
  state_.multiOutputFlag = 0;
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
    stage_ = stage + 1;
    for (state_.exerciseNumber = 1; state_.exerciseNumber <= 6; state_.exerciseNumber += 1) {
      Exercise(kStages[stage].setUp, kStages[stage].enterAnswers);
    }
  }
}

void Trainer::ContinuePrompt() {
  console_.clearScreen();
  console_.moveCursor(10, 27);
  console_.printLine(texts::kContinueQuestion);
  console_.moveCursor(12, 33);
  console_.printLine(texts::kContinueYes);
  console_.moveCursor(13, 33);
  console_.printLine(texts::kContinueNo);
  console_.moveCursor(15, 24);
  console_.printLine(texts::kContinueHint);
  for (;;) {
    state_.keyText = console_.pollKey();
    if (state_.keyText.empty()) continue;
    if (KeyIs("1")) {
      console_.clearScreen();
      return;
    }
    if (KeyIs("2")) Farewell();
    console_.beep();
  }
}

void Trainer::PrintCodes() {
  for (state_.pixelColumnCounter = 1; state_.pixelColumnCounter <= state_.codeCount;
       state_.pixelColumnCounter += 1) {
    state_.characterCode = stream_.ReadNumber();
    console_.moveCursor(roundToInteger(state_.codeRow),
                        roundToInteger(state_.codeColumn + state_.pixelColumnCounter));
    console_.printText(console::oneCharacterText(roundToInteger(state_.characterCode)));
  }
}

void Trainer::PressSpace() {
  console_.setTextColor(6);
  console_.moveCursor(26, 25);
  console_.printLine(texts::kPressSpace);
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
  console_.moveCursor(12, 30);
  console_.printLine(texts::kGoodbye);
  console_.playTune(texts::kGoodbyeTune);
  console_.endProgram();
}

namespace {

// A text of the instruction header with its place and colour.
struct PlacedText {
  int row, column, colour;
  std::string_view text;
};

// Only the stages with several outputs show the Tab hint.
constexpr PlacedText kTabHintTexts[] = {
    {28, 51, 4, texts::kTabKey},
    {28, 55, 7, texts::kTabHint},
};
// The key hint and the two-row sentence with "каждого" in red; the last row keeps colour 2.
constexpr PlacedText kHeaderTexts[] = {
    {28, 1, 4, texts::kEscKey},        {28, 5, 7, texts::kEscHint},
    {2, 13, 2, texts::kHeaderStart},   {2, 38, 12, texts::kHeaderEach},
    {2, 46, 2, texts::kHeaderElement}, {3, 26, 2, texts::kHeaderInputs},
};

void printPlaced(console::Console& console, const PlacedText& placed) {
  console.setTextColor(placed.colour);
  console.moveCursor(placed.row, placed.column);
  console.printLine(placed.text);
}

}  // namespace

void Trainer::Instructions() {
  if (state_.multiOutputFlag == 1) {
    for (const PlacedText& placed : kTabHintTexts) printPlaced(console_, placed);
  }
  for (const PlacedText& placed : kHeaderTexts) printPlaced(console_, placed);
}

bool Trainer::KeyIs(std::string_view text) const {
  return console::textEquals(state_.keyText, text);
}

bool Trainer::KeyIsCode(int code) const {
  return console::textEquals(state_.keyText, console::oneCharacterText(code));
}

int RunProgram(console::Console& console, std::string* stopMessage) {
  Trainer trainer(console);
  try {
    trainer.Run();
  } catch (const console::ProgramEnd& end) {
    console.shutDown();
    if (stopMessage) *stopMessage = end.message;
    return end.exitCode;
  }
}

}  // namespace trainer
