// The trainer: the drill's flow of screens, its pictures, answer entry, verdict and score.
//
// One thread of control. Procedures take no arguments and return no values: a caller stores a
// procedure's inputs in TrainingState, calls it and finds its results there. The program ends
// only in Farewell, through the console's endProgram.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "trainer/drill_records.h"
#include "trainer/exercise_stream.h"
#include "trainer/layouts.h"
#include "trainer/screens.h"
#include "trainer/training_state.h"

namespace trainer {

class Trainer {
 public:
  // The drill's records go to `records` as they happen (by default to nobody).
  explicit Trainer(console::Console& console, DrillRecords& records = DrillRecords::none())
      : console_(console), records_(records) {}

  // Program start and the main loop; never returns (the program ends in Farewell).
  [[noreturn]] void Run();

  // --- Flow of screens ---------------------------------------------------------------------------
  void TitleScreen();
  void TrainingRun();
  void ContinuePrompt();
  void PrintCodes();
  void PressSpace();
  void WaitSpace();
  [[noreturn]] void Farewell();
  void Instructions();

  // --- Symbol glyphs -----------------------------------------------------------------------------
  void CaptureGlyphs();
  void DrawGlyph();

  // --- Gate drawing and stage layouts ------------------------------------------------------------
  void DrawGate();
  void SetUpSingleExercise();
  void SetUpChainExercise();
  void SetUpTreeExercise();

  // --- Answer entry and verdict ------------------------------------------------------------------
  void EnterSingleAnswer();
  void EnterChainAnswers();
  void EnterTreeAnswers();
  void Praise();
  void Wrong();
  void NotSoFast();

  // --- Score and grade ---------------------------------------------------------------------------
  void ResultsScreen();

  TrainingState& state() { return state_; }
  ExerciseStream& stream() { return stream_; }

 private:
  // One exercise of a stage: the screen, its set-up and its answer entry, then the prompt.
  void Exercise(void (Trainer::*setUp)(), void (Trainer::*enterAnswers)());
  // The set-up of any stage layout: reads the record and draws the exercise.
  void SetUpExercise(const layouts::StageLayout& layout);
  // The answer loop of any stage layout, and the verdict that follows it.
  void EnterAnswers(const layouts::StageLayout& layout);
  // The expected output and the answer of a layout's cell: the single fields in the single
  // layout, the per-element ones in the chain and tree layouts.
  float& ExpectedOutput(const layouts::StageLayout& layout, int cell);
  float& Answer(const layouts::StageLayout& layout, int cell);
  // Draws the symbol code to draw with its top-left pixel at (x, y).
  void DrawSymbolAt(int x, int y);
  // Prints a placed text; `colour` other than kCurrentColour overrides the text's own.
  void Print(const screens::PlacedText& placed, int colour = screens::kCurrentColour);
  // The Enter word at row 26, column 28 in a colour.
  void EnterWord(int colour);
  void SubmitHint();
  void EraseSubmitHint();
  bool KeyIs(std::string_view text) const;
  bool KeyIsCode(int code) const;

  console::Console& console_;
  TrainingState state_;
  ExerciseStream stream_;
  int stage_ = 0;  // 1..4 while a training run shows that stage's exercises
  // What the records tell beside the drill's own state.
  DrillRecords& records_;
  int run_ = 0;                // training runs begun since the program started
  std::uint64_t shownAt_ = 0;  // the console's clock when the exercise's screen was complete
  int earlyEnters_ = 0;        // Enters on this exercise before its answer was complete
};

// The school mark that a run's percent earns: 5 down to 1, and 0 for the dunce's title; -1 for a
// percent that no band holds.
int markForPercent(float percent);

// Runs the trainer on a console until the program ends; returns the exit code. The display and the
// sound are handed back before it returns, or before any exception other than the program's end
// leaves it; `stopMessage` gets the message of a stop, if any. The drill's records go to
// `records`.
int RunProgram(console::Console& console, std::string* stopMessage = nullptr,
               DrillRecords& records = DrillRecords::none());

}  // namespace trainer
