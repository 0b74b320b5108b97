// Answer entry and verdict: the pupil types 0 or 1 into each answer cell, moves between cells with
// Tab where there are several, and submits with Enter; the verdict praises or counts an error.
//
// The loops poll without pause and redraw the active frame (and, once the answer is complete, the
// Enter word) in colour 1 and then 12 on every pass, so both flicker between blue and light red.
#include "console/text.h"
#include "trainer/layouts.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace trainer {

using namespace layouts;

namespace {

bool isSet(float answer) {
  return answer == 0 || answer == 1;
}

void outline(console::Console& console, const Segment& box, int colour) {
  console.drawBox(box.from.x, box.from.y, box.to.x, box.to.y, colour);
}

void fill(console::Console& console, const Segment& box, int colour) {
  console.fillBox(box.from.x, box.from.y, box.to.x, box.to.y, colour);
}

constexpr int kEnter = 13, kEscape = 27, kTab = 9;

}  // namespace

void Trainer::EnterWord(int colour) {
  console_.setTextColor(colour);
  console_.moveCursor(26, 28);
  console_.printLine(texts::kEnterWord);
}

void Trainer::SubmitHint() {
  console_.setTextColor(7);
  console_.moveCursor(26, 20);
  console_.printLine(texts::kSubmitHint);
}

void Trainer::EraseSubmitHint() {
  console_.moveCursor(26, 19);
  console_.printLine(console::spaces(45));
}

void Trainer::EnterSingleAnswer() {
  const AnswerCell& cell = kSingleCell;
  for (;;) {
    state_.keyText = console_.pollKey();
    outline(console_, cell.frameBox, 1);
    if (isSet(state_.answer)) EnterWord(1);
    if (KeyIs("1") || KeyIs("0")) {
      fill(console_, cell.clearBox, 0);
      state_.symbolCodeToDraw = console::numericValue(state_.keyText);
      state_.answer = state_.symbolCodeToDraw;
      DrawSymbolAt(cell.glyphOrigin.x, cell.glyphOrigin.y);
      SubmitHint();
    }
    if (isSet(state_.answer)) EnterWord(12);
    outline(console_, cell.frameBox, 12);
    if (KeyIsCode(kEnter)) {
      if (!isSet(state_.answer)) {
        NotSoFast();
      } else {
        break;
      }
    }
    if (KeyIsCode(kEscape)) Farewell();
  }
  EraseSubmitHint();
  if (state_.answer == state_.expectedOutput) {
    Praise();
  } else {
    Wrong();
  }
}

void Trainer::EnterChainAnswers() {
  EnterMultipleAnswers(2);
}

void Trainer::EnterTreeAnswers() {
  EnterMultipleAnswers(3);
}

void Trainer::EnterMultipleAnswers(int cellCount) {
  const AnswerCell* cells = cellCount == 2 ? kChainCells.data() : kTreeCells.data();
  auto activeCell = [&]() -> const AnswerCell& {
    return cells[static_cast<int>(state_.activeCell)];
  };
  auto complete = [&] {
    for (int cell = 0; cell < cellCount; ++cell) {
      if (!isSet(state_.answers[cell])) return false;
    }
    return true;
  };
  for (;;) {
    state_.keyText = console_.pollKey();
    outline(console_, activeCell().frameBox, 1);
    if (complete()) EnterWord(1);
    if (KeyIs("1") || KeyIs("0")) {
      fill(console_, activeCell().clearBox, 0);
      state_.symbolCodeToDraw = console::numericValue(state_.keyText);
      state_.answers[static_cast<int>(state_.activeCell)] = state_.symbolCodeToDraw;
      DrawSymbolAt(activeCell().glyphOrigin.x, activeCell().glyphOrigin.y);
      if (complete()) SubmitHint();
      continue;  // the colour-12 drawing waits for the next pass
    }
    if (complete()) EnterWord(12);
    outline(console_, activeCell().frameBox, 12);
    if (KeyIsCode(kEnter)) {
      if (!complete()) {
        NotSoFast();
      } else {
        break;
      }
    }
    if (KeyIsCode(kEscape)) Farewell();
    if (KeyIsCode(kTab)) {
      // One step on, and the old frame is erased: cell 1, cell 2 (, cell 3), cell 1.
      if (cellCount == 2) {
        if (state_.activeCell == 0) {
          state_.activeCell = 1;
          outline(console_, cells[0].frameBox, 0);
        } else {
          state_.activeCell = 0;
          outline(console_, cells[1].frameBox, 0);
        }
      } else if (state_.activeCell == 2) {
        state_.activeCell = 0;
        outline(console_, cells[2].frameBox, 0);
      } else if (state_.activeCell == 1) {
        state_.activeCell = 2;
        outline(console_, cells[1].frameBox, 0);
      } else if (state_.activeCell == 0) {
        state_.activeCell = 1;
        outline(console_, cells[0].frameBox, 0);
      }
    }
  }
  state_.activeCell = 0;
  EraseSubmitHint();
  bool right = true;
  for (int cell = 0; cell < cellCount; ++cell) {
    if (state_.answers[cell] != state_.expectedOutputs[cell]) right = false;
  }
  if (right) {
    Praise();
  } else {
    Wrong();
  }
}

void Trainer::Praise() {
  console_.setTextColor(9);
  console_.moveCursor(24, 34);
  for (state_.toneFrequency = 440; state_.toneFrequency <= 1500; state_.toneFrequency += 110) {
    console_.playTone(state_.toneFrequency, static_cast<float>(state_.toneFrequency) / 1500.0f);
  }
  console_.printLine(texts::kPraiseWord);
}

void Trainer::Wrong() {
  state_.errorCount += 1;
  for (state_.blinkCounter = 1; state_.blinkCounter <= 3; state_.blinkCounter += 1) {
    console_.setTextColor(static_cast<int>(state_.blinkCounter) + 11);
    console_.moveCursor(19, 34);
    console_.printLine(texts::kErrorWord);
    console_.playTune(texts::kErrorTune);
    console_.moveCursor(19, 34);
    console_.printLine(console::spaces(12));
    console_.playTune(texts::kErrorPause);
  }
  console_.setTextColor(10);
  console_.moveCursor(19, 34);
  console_.printLine(texts::kErrorWord);
}

void Trainer::NotSoFast() {
  console_.setTextColor(15);
  console_.moveCursor(27, 2);
  console_.printLine(texts::kWarning);
  console_.playTune(texts::kWarningTune);
  console_.moveCursor(27, 2);
  console_.printLine(console::spaces(77));
}

}  // namespace trainer
