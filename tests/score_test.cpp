// Score and grade: percent and mark for every error count, and the results screen's rows.
#include <gtest/gtest.h>

#include <string>

#include "drill_fixture.h"
#include "expected.h"

namespace {

using namespace expected;

struct ScoreCase {
  int errors;
  float percent;
  std::string_view mark;
};

// Every error count a run can end with: percent rounded down, the first matching band wins.
const ScoreCase kScores[] = {
    {0, 100, kMarkFive},  {1, 95, kMarkFive},  {2, 91, kMarkFour},   {3, 87, kMarkFour},
    {4, 83, kMarkThree},  {5, 79, kMarkThree}, {6, 75, kMarkThree},  {7, 70, kMarkThree},
    {8, 66, kMarkThree},  {9, 62, kMarkThree}, {10, 58, kMarkThree}, {11, 54, kMarkThree},
    {12, 50, kMarkThree}, {13, 45, kMarkTwo},  {14, 41, kMarkTwo},   {15, 37, kMarkTwo},
    {16, 33, kMarkTwo},   {17, 29, kMarkTwo},  {18, 25, kMarkTwo},   {19, 20, kMarkTwo},
    {20, 16, kMarkOne},   {21, 12, kMarkOne},  {22, 8, kMarkOne},    {23, 4, kMarkOne},
    {24, 0, kMarkDunce},
};

TEST(Score, PercentAndMarkForEveryErrorCount) {
  for (const ScoreCase& c : kScores) {
    drill::Drill d;
    d.console.enterGraphicsMode();
    d.trainer.state().errorCount = static_cast<float>(c.errors);
    d.backend.type(" ");
    d.trainer.ResultsScreen();
    EXPECT_EQ(d.trainer.state().percent, c.percent) << c.errors << " errors";
    EXPECT_EQ(d.trainer.state().markText, c.mark) << c.errors << " errors";
    EXPECT_TRUE(drill::textShows(d.screen(), 12, 40, c.mark, 12)) << c.errors << " errors";
  }
}

// The mark as a number (5 down to 1, 0 for the dunce's title) for every percent a run can end with,
// the same bands as the results screen's texts.
TEST(Score, MarkNumberForEveryErrorCount) {
  const std::pair<std::string_view, int> kNumbers[] = {{kMarkFive, 5},  {kMarkFour, 4},
                                                       {kMarkThree, 3}, {kMarkTwo, 2},
                                                       {kMarkOne, 1},   {kMarkDunce, 0}};
  for (const ScoreCase& c : kScores) {
    int mark = -2;
    for (const auto& [text, number] : kNumbers) {
      if (text == c.mark) mark = number;
    }
    EXPECT_EQ(trainer::markForPercent(c.percent), mark) << c.percent << " percent";
  }
  EXPECT_EQ(trainer::markForPercent(101), -1);
  EXPECT_EQ(trainer::markForPercent(-1), -1);
}

TEST(Score, ResultsRowsStandWhereAndAsTheyShould) {
  drill::Drill d;
  d.console.enterGraphicsMode();
  d.console.setTextColor(6);  // the press-space prompt before it left colour 6
  d.trainer.state().errorCount = 1;
  d.backend.type(" ");
  d.trainer.ResultsScreen();
  const auto& s = d.screen();
  // "... = " from column 16, then a blank, 95 and a blank from printNumber, then "%".
  EXPECT_TRUE(drill::textShows(s, 10, 16, kPercentLabel, 6));
  EXPECT_TRUE(drill::textShows(s, 10, 48, " 95 %", 6));
  EXPECT_TRUE(drill::textShows(s, 12, 13, kMarkLabel, 6));
  EXPECT_TRUE(drill::textShows(s, 12, 40, kMarkFive, 12));
  EXPECT_TRUE(drill::textShows(s, 22, 25, kPressSpace, 6));
  EXPECT_EQ(s.textColor(), 6) << "the continue prompt prints in the colour left here";
}

TEST(Score, LongestMarksEndInTheirColumns) {
  struct EndCase {
    int errors, lastColumn;
  };
  for (const EndCase c : {EndCase{24, 61}, EndCase{13, 54}, EndCase{2, 58}}) {
    drill::Drill d;
    d.console.enterGraphicsMode();
    d.trainer.state().errorCount = static_cast<float>(c.errors);
    d.backend.type(" ");
    d.trainer.ResultsScreen();
    EXPECT_TRUE(drill::cellShows(d.screen(), 12, c.lastColumn, '"', 12)) << c.errors;
    EXPECT_TRUE(drill::cellShows(d.screen(), 12, c.lastColumn + 1, ' ', 0)) << c.errors;
  }
}

}  // namespace
