// Answer entry and verdict: the pupil types 0 or 1 into each answer cell, moves between cells with
// Tab where there are several, and submits with Enter; the verdict praises or counts an error.
//
// One answer loop over a stage's layout. It polls without pause and redraws the active frame
// (and, once the answer is complete, the Enter word) in colour 1 and then 12 on every pass, so
// both flicker between blue and light red.
#include "console/text.h"
#include "trainer/layouts.h"
#include "trainer/screens.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace trainer {

using namespace layouts;

namespace {

bool isSet(float answer) {
  return answer == 0 || answer == 1;
}

void outline(console::Console& console, const Box& box, int colour) {
  console.drawBox(box.corner.x, box.corner.y, box.oppositeCorner.x, box.oppositeCorner.y, colour);
}

void fill(console::Console& console, const Box& box, int colour) {
  console.fillBox(box.corner.x, box.corner.y, box.oppositeCorner.x, box.oppositeCorner.y, colour);
}

constexpr int kEnter = 13, kEscape = 27, kTab = 9;

}  // namespace

void Trainer::EnterWord(int colour) {
  Print(screens::kEnterWord, colour);
}

void Trainer::SubmitHint() {
  Print(screens::kSubmitHint);
}

void Trainer::EraseSubmitHint() {
  Print(screens::kSubmitHintEraser);
}

void Trainer::EnterSingleAnswer() {
  EnterAnswers(kSingleLayout);
}

void Trainer::EnterChainAnswers() {
  EnterAnswers(kChainLayout);
}

void Trainer::EnterTreeAnswers() {
  EnterAnswers(kTreeLayout);
}

void Trainer::EnterAnswers(const StageLayout& layout) {
  const int cellCount = static_cast<int>(layout.cells.size());
  auto activeCell = [&]() -> const AnswerCell& {
    return layout.cells[static_cast<int>(state_.activeCell)];
  };
  auto complete = [&] {
    for (int cell = 0; cell < cellCount; ++cell) {
      if (!isSet(Answer(layout, cell))) return false;
    }
    return true;
  };
  // The exercise's screen is complete: its time runs from here.
  shownAt_ = console_.now();
  earlyEnters_ = 0;
  for (;;) {
    state_.keyText = console_.pollKey();
    outline(console_, activeCell().frame, 1);
    if (complete()) EnterWord(1);
    if (KeyIs("1") || KeyIs("0")) {
      fill(console_, activeCell().clear, 0);
      state_.symbolCodeToDraw = console::numericValue(state_.keyText);
      Answer(layout, static_cast<int>(state_.activeCell)) = state_.symbolCodeToDraw;
      DrawSymbolAt(activeCell().glyphOrigin.x, activeCell().glyphOrigin.y);
      if (complete()) SubmitHint();
      if (layout.severalOutputs) continue;  // the colour-12 drawing waits for the next pass
    }
    if (complete()) EnterWord(12);
    outline(console_, activeCell().frame, 12);
    if (KeyIsCode(kEnter)) {
      if (!complete()) {
        ++earlyEnters_;
        NotSoFast();
      } else {
        break;
      }
    }
    if (KeyIsCode(kEscape)) Farewell();
    if (layout.severalOutputs && KeyIsCode(kTab)) {
      // One step on, and the old frame is erased: cell 1, cell 2 (, cell 3), cell 1.
      const int from = static_cast<int>(state_.activeCell);
      state_.activeCell = static_cast<float>((from + 1) % cellCount);
      outline(console_, layout.cells[from].frame, 0);
    }
  }
  const std::uint64_t enteredAt = console_.now();
  if (layout.severalOutputs) state_.activeCell = 0;
  EraseSubmitHint();
  bool right = true;
  for (int cell = 0; cell < cellCount; ++cell) {
    if (Answer(layout, cell) != ExpectedOutput(layout, cell)) right = false;
  }
  AnswerRecord submitted{.run = run_,
                         .exercise = (stage_ - 1) * 6 + static_cast<int>(state_.exerciseNumber),
                         .stage = stage_,
                         .answer = {},
                         .expected = {},
                         .right = right,
                         .milliseconds = millisecondsOfTicks(enteredAt - shownAt_),
                         .earlyEnters = earlyEnters_};
  for (int cell = 0; cell < cellCount; ++cell) {
    submitted.answer += Answer(layout, cell) == 1 ? '1' : '0';
    submitted.expected += ExpectedOutput(layout, cell) == 1 ? '1' : '0';
  }
  records_.record(submitted);
  if (right) {
    Praise();
  } else {
    Wrong();
  }
}

void Trainer::Praise() {
  console_.setTextColor(screens::kPraiseWord.colour);
  console_.moveCursor(screens::kPraiseWord.row, screens::kPraiseWord.column);
  for (state_.toneFrequency = 440; state_.toneFrequency <= 1500; state_.toneFrequency += 110) {
    console_.playTone(state_.toneFrequency, static_cast<float>(state_.toneFrequency) / 1500.0f);
  }
  console_.printLine(screens::kPraiseWord.text);
}

void Trainer::Wrong() {
  state_.errorCount += 1;
  for (state_.blinkCounter = 1; state_.blinkCounter <= 3; state_.blinkCounter += 1) {
    Print(screens::kErrorWord, static_cast<int>(state_.blinkCounter) + 11);
    console_.playTune(texts::kErrorTune);
    Print(screens::kErrorWordEraser);
    console_.playTune(texts::kErrorPause);
  }
  Print(screens::kErrorWord, 10);
}

void Trainer::NotSoFast() {
  Print(screens::kWarning);
  console_.playTune(texts::kWarningTune);
  Print(screens::kWarningEraser);
}

}  // namespace trainer
