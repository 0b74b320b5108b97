// Answer entry and verdict: whole scripted runs, digits, Tab, early Enter, and the timelines of
// the warning, the blinking error word and the praise word on the virtual clock.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "drill_fixture.h"
#include "expected.h"

namespace {

using namespace expected;

// Plays a whole run with the given exercises answered wrongly; returns the results screen.
struct RunResult {
  float percent = -1;
  console::Screen results;
};

RunResult playRun(const std::vector<int>& wrongExercises) {
  drill::Drill d;
  d.type(" ");
  for (int exercise = 1; exercise <= 24; ++exercise) {
    bool wrong = false;
    for (int w : wrongExercises) wrong |= w == exercise;
    d.type(wrong ? drill::wrongAnswer(exercise) : drill::rightAnswerKeys(exercise));
    d.type(" ");
  }
  RunResult result;
  d.backend.onPoll = [&] {
    if (result.percent < 0 && drill::textShows(d.screen(), 10, 16, kPercentLabel, 6)) {
      result.percent = d.trainer.state().percent;
      result.results = d.screen();
    }
  };
  EXPECT_EQ(d.run(), 0);
  return result;
}

TEST(Answers, WholeRunsReachTheirScores) {
  struct RunCase {
    std::vector<int> wrong;
    float percent;
    std::string_view number, mark;
  };
  std::vector<int> all;
  for (int i = 1; i <= 24; ++i) all.push_back(i);
  const RunCase cases[] = {
      {{}, 100, " 100 %", kMarkFive},
      {{5}, 95, " 95 %", kMarkFive},
      {{1, 13, 24}, 87, " 87 %", kMarkFour},
      {all, 0, " 0 %", kMarkDunce},
  };
  for (const RunCase& c : cases) {
    const RunResult r = playRun(c.wrong);
    EXPECT_EQ(r.percent, c.percent);
    EXPECT_TRUE(drill::textShows(r.results, 10, 48, c.number, 6)) << c.percent;
    EXPECT_TRUE(drill::textShows(r.results, 12, 40, c.mark, 12)) << c.percent;
  }
}

TEST(Answers, WrongAnswerInAnyCellIsWrongAndCountsOnce) {
  // Stage 4, exercise 2 expects 1, 0, 1: cells 1 and 2 right and cell 3 wrong is wrong.
  drill::Drill d;
  d.playTo(20);
  d.type("\r\r1\t0\t0\r");  // two early Enters first: still one error
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(d.trainer.state().errorCount, 1);
  EXPECT_TRUE(drill::textShows(d.screen(), 19, 34, kErrorWord, 10)) << "stays in colour 10";
}

TEST(Answers, RightAnswerLeavesThePraiseWord) {
  drill::Drill d;
  d.playTo(1);
  d.type("0\r");
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(d.trainer.state().errorCount, 0);
  EXPECT_TRUE(drill::textShows(d.screen(), 24, 34, kPraiseWord, 9));
  // The hint was erased (columns 19..63) before the press-space prompt took its place.
  EXPECT_TRUE(drill::textShows(d.screen(), 26, 19, "      ", 0));
  EXPECT_TRUE(drill::textShows(d.screen(), 26, 25, kPressSpace, 6));
  EXPECT_TRUE(drill::textShows(d.screen(), 26, 55, "         ", 0));
}

TEST(Answers, SecondDigitReplacesTheFirstWithoutTrace) {
  SKIP_UNLESS_BUILT_IN_FONT();
  drill::Drill d;
  d.playTo(1);
  d.type("10x");  // "x" is ignored: one more pass redraws the frame in colour 12
  EXPECT_EQ(d.run(), 0);
  const auto& s = d.screen();
  EXPECT_EQ(d.trainer.state().answer, 0);
  // Inside the single cell's frame only the "0" glyph remains, in colour 14.
  for (int y = 0; y < 15; ++y) {
    for (int x = -2; x <= 8; ++x) {
      const bool lit = x >= 0 && x < 8 && expected::symbolLit('0', x, y);
      EXPECT_EQ(drill::pixelAt(s, 344 + x, 168 + y), lit ? 14 : 0) << x << "," << y;
    }
  }
  // The frame box (341,167)-(353,183) in colour 12, and the Enter word over the hint.
  for (int x = 341; x <= 353; ++x) {
    EXPECT_EQ(drill::pixelAt(s, x, 167), 12);
    EXPECT_EQ(drill::pixelAt(s, x, 183), 12);
  }
  EXPECT_TRUE(drill::textShows(s, 26, 28, kEnterWord, 12));
  EXPECT_TRUE(drill::textShows(s, 26, 20, kSubmitHint.substr(0, 8), 7));
  EXPECT_TRUE(drill::textShows(s, 26, 33, kSubmitHint.substr(13), 7));
}

// The frame boxes of the tree layout's cells.
struct Frame {
  int x1, y1, x2, y2;
};
constexpr Frame kTreeFrames[] = {{280, 128, 292, 144}, {280, 229, 292, 245}, {381, 178, 393, 194}};

int frameColour(const console::Screen& s, const Frame& f) {
  const int colour = drill::pixelAt(s, f.x1, f.y1);
  for (int x = f.x1; x <= f.x2; ++x) {
    if (drill::pixelAt(s, x, f.y1) != colour || drill::pixelAt(s, x, f.y2) != colour) return -1;
  }
  for (int y = f.y1; y <= f.y2; ++y) {
    if (drill::pixelAt(s, f.x1, y) != colour || drill::pixelAt(s, f.x2, y) != colour) return -1;
  }
  return colour;
}

TEST(Answers, TabMovesTheFrameOneCellAtATimeInTheTree) {
  struct TabCase {
    const char* keys;
    int framed;  // the one cell with a frame, in colour 12
  };
  for (const TabCase& c : {TabCase{"x", 0}, TabCase{"\tx", 1}, TabCase{"\t\tx", 2},
                           TabCase{"\t\t\tx", 0}, TabCase{"\t1x", 1}}) {
    drill::Drill d;
    d.playTo(19);
    d.type(c.keys);
    EXPECT_EQ(d.run(), 0);
    for (int cell = 0; cell < 3; ++cell) {
      EXPECT_EQ(frameColour(d.screen(), kTreeFrames[cell]), cell == c.framed ? 12 : 0)
          << "keys \"" << c.keys << "\" cell " << cell + 1;
    }
  }
}

TEST(Answers, NextExerciseStartsInCellOne) {
  // Exercise 13 is submitted from cell 2; exercise 14 takes its first digit into cell 1.
  drill::Drill d;
  d.playTo(13);
  d.type("\t1\t1\r ");
  d.type("0");
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(d.trainer.state().answers[0], 0);
  EXPECT_EQ(d.trainer.state().answers[1], 4) << "the unset answer";
}

TEST(Answers, ChainHintAppearsOnlyWithTheCompletingDigit) {
  drill::Drill d;
  d.playTo(13);
  std::vector<bool> hintAtPoll;
  d.backend.onPoll = [&] {
    if (d.trainer.stream().cursor() == drill::recordEnd(13)) {
      hintAtPoll.push_back(drill::textShows(d.screen(), 26, 20, kSubmitHint.substr(0, 7), 7));
    }
  };
  d.type("1\t1");
  EXPECT_EQ(d.run(), 0);
  // Polls: before "1", before Tab, before the second "1", and the last one after it.
  EXPECT_EQ(hintAtPoll, (std::vector<bool>{false, false, false, true}));
}

// What row 19, 27 or 24 shows each time the picture changes, stamped with the tick.
struct Change {
  std::uint64_t tick;
  int colour;  // colour of the word, 0 when the row's word cells are blank
  bool operator==(const Change&) const = default;
};

TEST(Answers, WrongBlinksTheErrorWordToItsTune) {
  drill::Drill d;
  d.playTo(1);
  // The pupil waits until the title tune is long over, then answers wrongly.
  d.backend.typeAt(3000, "1");
  d.backend.typeAt(3000, "\r");
  d.backend.typeAt(6000, " ");  // the prompt waits while the sound plays out
  std::vector<Change> changes;
  int last = -1;
  d.backend.onShow = [&](const console::Screen& s, std::uint64_t tick) {
    int colour = -1;
    for (int c : {0, 10, 12, 13, 14}) {
      if (drill::textShows(s, 19, 34, c ? kErrorWord : std::string_view("           "), c))
        colour = c;
    }
    if (colour != -1 && colour != last) {
      if (tick >= 3000) changes.push_back({tick - 3000, colour});
      last = colour;
    }
  };
  EXPECT_EQ(d.run(), 0);
  const std::vector<Change> expected = {{0, 12},   {69, 0},  {181, 13}, {503, 0},
                                        {615, 14}, {937, 0}, {1049, 10}};
  ASSERT_GE(changes.size(), expected.size());
  EXPECT_EQ(std::vector<Change>(changes.begin(), changes.begin() + 7), expected);
  // The last "p5" pause still sounds after the final word: the player stops at 1303.
  std::optional<std::uint64_t> stopped;
  for (const auto& e : d.backend.tones().events()) {
    if (e.kind == console::SoundEvent::Kind::stopped && e.tick > 3000 && !stopped) stopped = e.tick;
  }
  ASSERT_TRUE(stopped);
  EXPECT_EQ(*stopped - 3000, 1303u);
}

TEST(Answers, EarlyEnterShowsTheWarningWhileItsTunePlays) {
  drill::Drill d;
  d.playTo(1);
  d.backend.typeAt(3000, "\r");
  d.backend.typeAt(3100, "0");  // typed during the tune: handled after the warning is erased
  d.backend.typeAt(3200, "\r");
  std::vector<Change> changes;
  int last = -1;
  d.backend.onShow = [&](const console::Screen& s, std::uint64_t tick) {
    int colour = drill::textShows(s, 27, 2, kWarning, 15)              ? 15
                 : drill::textShows(s, 27, 2, std::string(77, ' '), 0) ? 0
                                                                       : -1;
    if (colour != -1 && colour != last) {
      if (tick >= 3000) changes.push_back({tick - 3000, colour});
      last = colour;
    }
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(changes, (std::vector<Change>{{0, 15}, {608, 0}}));
  EXPECT_EQ(d.trainer.state().errorCount, 0) << "an early Enter is no error";
  EXPECT_TRUE(drill::textShows(d.screen(), 24, 34, kPraiseWord, 9)) << "the typed-ahead 0 counted";
}

TEST(Answers, PraiseWordAppearsWhenTheTenthToneIsQueued) {
  drill::Drill d;
  d.playTo(1);
  d.backend.typeAt(3000, "0");
  d.backend.typeAt(3000, "\r");
  std::optional<std::uint64_t> shownAt;
  d.backend.onShow = [&](const console::Screen& s, std::uint64_t tick) {
    if (!shownAt && drill::textShows(s, 24, 34, kPraiseWord, 9)) shownAt = tick;
  };
  EXPECT_EQ(d.run(), 0);
  ASSERT_TRUE(shownAt);
  EXPECT_EQ(*shownAt - 3000, 144u);
}

TEST(Answers, SecondRunStartsFromNoErrors) {
  drill::Drill d;
  d.type(" ");
  for (int exercise = 1; exercise <= 24; ++exercise) {
    d.type(drill::wrongAnswer(exercise));
    d.type(" ");
  }
  d.type(" 1");  // leave the results, then train again
  for (int exercise = 1; exercise <= 24; ++exercise) {
    d.type(drill::rightAnswerKeys(exercise));
    d.type(" ");
  }
  std::vector<float> percents;
  bool onResults = false;
  d.backend.onPoll = [&] {
    const bool results = drill::textShows(d.screen(), 10, 16, kPercentLabel, 6);
    if (results && !onResults) percents.push_back(d.trainer.state().percent);
    onResults = results;
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(percents, (std::vector<float>{0, 100}));
}

}  // namespace
