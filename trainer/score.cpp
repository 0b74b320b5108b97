// Score and grade: the percentage of correctly solved exercises and the school mark it earns.
#include <string_view>

#include "console/text.h"
#include "trainer/screens.h"
#include "trainer/texts.h"
#include "trainer/trainer.h"

namespace trainer {

namespace {

// The mark bands, tested in this order; the first whose bounds (both inclusive) hold the percent
// wins. They overlap at 86 and at 20, where the earlier band wins.
struct MarkBand {
  float lowest, highest;
  int mark;
  std::string_view markText;
};
constexpr MarkBand kMarkBands[] = {
    {95, 100, 5, texts::kMarkFive}, {86, 94, 4, texts::kMarkFour},   {50, 86, 3, texts::kMarkThree},
    {20, 49, 2, texts::kMarkTwo},   {0.01f, 20, 1, texts::kMarkOne}, {0, 0, 0, texts::kMarkDunce},
};

constexpr float kExercisesPerRun = 24;

}  // namespace

int markForPercent(float percent) {
  for (const MarkBand& band : kMarkBands) {
    if (percent >= band.lowest && percent <= band.highest) return band.mark;
  }
  return -1;
}

void Trainer::ResultsScreen() {
  state_.percent =
      console::roundDown((kExercisesPerRun - state_.errorCount) * 100 / kExercisesPerRun);
  for (const MarkBand& band : kMarkBands) {
    if (state_.percent >= band.lowest && state_.percent <= band.highest) {
      state_.markText = band.markText;
      break;
    }
  }

  console_.clearScreen();
  Print(screens::kPercentLabel);
  console_.printNumber(state_.percent);
  Print(screens::kPercentSign);
  Print(screens::kMarkLabel);
  console_.setTextColor(screens::kMarkColour);
  console_.printLine(state_.markText);
  Print(screens::kResultsPressSpace);
  records_.record(ResultsRecord{.run = run_,
                                .percent = static_cast<int>(state_.percent),
                                .mark = markForPercent(state_.percent)});
  WaitSpace();
}

}  // namespace trainer
