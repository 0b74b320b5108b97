// The drill's records: a scripted pupil's runs give exactly the records a teacher should get, in
// order: every submitted answer with its exercise, stage, typed and expected outputs in cell order,
// verdict, time and early Enters; the results; the leaving. Times are counted on the virtual clock
// in player ticks of 2048 periods of the 1193180 Hz timer clock.
#include "trainer/drill_records.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "drill_fixture.h"

namespace trainer {

// Printed in full when a comparison fails.
void PrintTo(const AnswerRecord& a, std::ostream* out) {
  *out << "answer{run " << a.run << ", exercise " << a.exercise << ", stage " << a.stage << ", \""
       << a.answer << "\" for \"" << a.expected << "\", right " << a.right << ", " << a.milliseconds
       << " ms, early " << a.earlyEnters << "}";
}
void PrintTo(const ResultsRecord& r, std::ostream* out) {
  *out << "results{run " << r.run << ", " << r.percent << " %, mark " << r.mark << "}";
}
void PrintTo(const LeavingRecord& l, std::ostream* out) {
  *out << "leaving{run " << l.run << "}";
}

}  // namespace trainer

namespace {

using trainer::AnswerRecord;
using trainer::DrillRecord;
using trainer::LeavingRecord;
using trainer::ResultsRecord;

struct Collected final : trainer::DrillRecords {
  void record(const DrillRecord& r) override { records.push_back(r); }
  std::vector<DrillRecord> records;
};

// A drill whose records are collected, and a pupil who thinks before some of his keys: each step
// is typed once the one before it is used up, its first key `thinkTicks` after the poll at which
// the program was ready for it.
struct RecordedDrill {
  struct Step {
    std::uint64_t thinkTicks;
    std::string keys;
  };
  Collected collected;
  headless::HeadlessBackend backend;
  console::Console console{backend};
  trainer::Trainer trainer{console, collected};
  std::deque<Step> steps;

  void then(std::uint64_t thinkTicks, std::string keys) {
    steps.push_back({thinkTicks, std::move(keys)});
  }
  void then(std::string keys) { then(0, std::move(keys)); }
  int run() {
    backend.onPoll = [this] {
      if (backend.keysLeft() > 0 || steps.empty()) return;
      const Step step = steps.front();
      steps.pop_front();
      backend.typeAt(backend.now() + step.thinkTicks, std::string(1, step.keys[0]));
      backend.typeEach(std::string_view(step.keys).substr(1));
    };
    try {
      trainer.Run();
    } catch (const console::ProgramEnd& end) {
      console.shutDown();
      return end.exitCode;
    }
  }
};

// The right outputs of an exercise, worked out by hand from its circuit.
std::string right(int exercise) {
  return drill::kRightDigits[exercise - 1];
}

AnswerRecord answer(int run, int exercise, std::string typed, std::int64_t milliseconds = 0,
                    int early = 0) {
  const int stage = (exercise - 1) / 6 + 1;
  return {run,          exercise, stage, typed, right(exercise), typed == right(exercise),
          milliseconds, early};
}

TEST(DrillRecords, TwoRunsGiveEveryAnswerTheResultsAndTheLeaving) {
  RecordedDrill d;
  d.then(" ");                             // the title
  d.then(583, drill::rightAnswerKeys(1));  // 583 ticks of thought: 1.000674 s
  d.then(" ");
  d.then(1000, drill::wrongAnswer(2));  // exercise 2 wrong after 1000 ticks: 1.716 s
  d.then(" ");
  // Exercise 3: an Enter before the cell is filled after 1000 ticks; the warning's tune, from
  // silence, returns 608 ticks later (its sixth note has 1 tick left); then the answer at once:
  // 1608 ticks, 2.759990 s.
  d.then(1000, "\r" + drill::rightAnswerKeys(3));
  d.then(" ");
  for (int exercise = 4; exercise <= 24; ++exercise) {
    // Exercise 17 (a chain whose outputs are 1 and 0) answered 1 and 1: wrong in its second cell.
    d.then(exercise == 17 ? std::string("1\t1\r") : drill::rightAnswerKeys(exercise));
    d.then(" ");
  }
  d.then(" ");  // the results screen
  d.then("1");  // another run
  d.then(drill::rightAnswerKeys(1));
  d.then(" ");
  d.then("\x1b");  // Esc on the second exercise
  EXPECT_EQ(d.run(), 0);

  std::vector<DrillRecord> expected = {
      answer(1, 1, right(1), 1001),
      answer(1, 2, right(2) == "0" ? "1" : "0", 1716),
      answer(1, 3, right(3), 2760, 1),
  };
  for (int exercise = 4; exercise <= 24; ++exercise) {
    expected.push_back(answer(1, exercise, exercise == 17 ? "11" : right(exercise)));
  }
  // Two wrong of 24: 91 %, whose mark is 4 (86 to 94).
  expected.push_back(ResultsRecord{1, 91, 4});
  expected.push_back(answer(2, 1, right(1)));
  expected.push_back(LeavingRecord{2});
  EXPECT_EQ(d.collected.records, expected);
}

TEST(DrillRecords, EarlyEntersAreCountedPerExerciseInEveryLayout) {
  // Two early Enters on a chain with one cell filled, three on a tree with none: each answer
  // carries its own count, and the next exercise starts again from 0.
  RecordedDrill d;
  d.then(" ");
  for (int exercise = 1; exercise <= 12; ++exercise) {
    d.then(drill::rightAnswerKeys(exercise));
    d.then(" ");
  }
  d.then(right(13).substr(0, 1) + "\r\r\t" + right(13).substr(1) + "\r");
  d.then(" ");
  d.then(drill::rightAnswerKeys(14));
  d.then(" ");
  for (int exercise = 15; exercise <= 18; ++exercise) {
    d.then(drill::rightAnswerKeys(exercise));
    d.then(" ");
  }
  d.then("\r\r\r" + drill::rightAnswerKeys(19));
  EXPECT_EQ(d.run(), 0);  // the keys end on the praise of exercise 19
  ASSERT_EQ(d.collected.records.size(), 20u);
  const auto& chain = std::get<AnswerRecord>(d.collected.records[12]);
  EXPECT_EQ(chain.exercise, 13);
  EXPECT_EQ(chain.earlyEnters, 2);
  EXPECT_EQ(chain.answer, right(13));
  EXPECT_TRUE(chain.right);
  EXPECT_EQ(std::get<AnswerRecord>(d.collected.records[13]).earlyEnters, 0);
  const auto& tree = std::get<AnswerRecord>(d.collected.records[18]);
  EXPECT_EQ(tree.exercise, 19);
  EXPECT_EQ(tree.stage, 4);
  EXPECT_EQ(tree.earlyEnters, 3);
  EXPECT_EQ(tree.expected, "100");
  EXPECT_EQ(d.collected.records[19], DrillRecord(LeavingRecord{1}));
}

TEST(DrillRecords, LeavingCarriesTheRunBegunLast) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int run;
  };
  std::vector<std::string> wholeRun = {" "};
  for (int exercise = 1; exercise <= 24; ++exercise) {
    wholeRun.push_back(drill::rightAnswerKeys(exercise));
    wholeRun.push_back(" ");
  }
  wholeRun.push_back(" ");  // the results screen
  std::vector<std::string> twoRunsThenNo = wholeRun;
  twoRunsThenNo.push_back("1");
  twoRunsThenNo.insert(twoRunsThenNo.end(), wholeRun.begin() + 1, wholeRun.end());
  twoRunsThenNo.push_back("2");
  std::vector<std::string> escapeAtResults(wholeRun.begin(), wholeRun.end() - 1);
  escapeAtResults.push_back("\x1b");
  const Case cases[] = {
      {"Esc on the title", {"\x1b"}, 1},
      {"the keys end on the title", {}, 1},
      {"Esc on the first exercise", {" ", "\x1b"}, 1},
      {"Esc on the results screen", escapeAtResults, 1},
      {"2 at the prompt after two runs", twoRunsThenNo, 2},
  };
  for (const Case& c : cases) {
    RecordedDrill d;
    for (const std::string& keys : c.keys) d.then(keys);
    EXPECT_EQ(d.run(), 0) << c.what;
    ASSERT_FALSE(d.collected.records.empty()) << c.what;
    EXPECT_EQ(d.collected.records.back(), DrillRecord(LeavingRecord{c.run})) << c.what;
    int leavings = 0;
    for (const DrillRecord& r : d.collected.records) {
      leavings += std::holds_alternative<LeavingRecord>(r);
    }
    EXPECT_EQ(leavings, 1) << c.what;
  }
}

TEST(DrillRecords, ResultsCarryThePercentAndTheMarkOfEveryBand) {
  // Wrong exercises, the percent the results screen shows and the mark it earns.
  struct Case {
    int wrong;
    int percent, mark;
  };
  const Case cases[] = {{0, 100, 5}, {1, 95, 5},  {3, 87, 4}, {6, 75, 3},
                        {14, 41, 2}, {20, 16, 1}, {24, 0, 0}};
  for (const Case& c : cases) {
    RecordedDrill d;
    d.then(" ");
    for (int exercise = 1; exercise <= 24; ++exercise) {
      d.then(exercise <= c.wrong ? drill::wrongAnswer(exercise) : drill::rightAnswerKeys(exercise));
      d.then(" ");
    }
    d.then(" ");
    d.then("2");
    EXPECT_EQ(d.run(), 0);
    ASSERT_EQ(d.collected.records.size(), 26u) << c.wrong;
    EXPECT_EQ(d.collected.records[24], DrillRecord(ResultsRecord{1, c.percent, c.mark})) << c.wrong;
  }
}

TEST(DrillRecords, TicksBecomeMillisecondsToTheNearest) {
  // A tick is 2048 / 1193180 s, about 1.716 ms.
  struct Case {
    std::uint64_t ticks;
    std::int64_t milliseconds;
  };
  const Case cases[] = {{0, 0},      {1, 2},        {3, 5},
                        {583, 1001}, {5826, 10000}, {50'337'281, 86'400'000}};
  for (const Case& c : cases) {
    EXPECT_EQ(trainer::millisecondsOfTicks(c.ticks), c.milliseconds) << c.ticks;
  }
}

}  // namespace
