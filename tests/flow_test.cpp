// The flow of screens: title, prompts, continue prompt, farewell and the colour it prints in.
#include <gtest/gtest.h>

#include <optional>

#include "drill_fixture.h"
#include "expected.h"

namespace {

using namespace expected;
using console::SoundEvent;

// Scripts a pupil's keys into a fresh drill, runs the program to its exit and checks texts,
// colours, bells and tones. Keys are queued before run(), which returns only after the program has
// ended, so a screen in between must be copied by the onPoll hook while the program waits for a
// key. The copies sit in optionals filled once, at the first matching poll. The goodbye needs no
// hook: it is still on the screen after run().
TEST(Flow, TitleScreenShowsItsTextsInTheirColoursAfterTheTune) {
  drill::Drill d;
  std::optional<console::Screen> title;
  std::uint64_t firstPoll = 0;
  d.backend.onPoll = [&] {
    if (!title) {
      title = d.screen();
      firstPoll = d.backend.now();
    }
  };
  EXPECT_EQ(d.run(), 0);  // no keys at all: input ends at the title's prompt
  ASSERT_TRUE(title);
  EXPECT_TRUE(drill::textShows(*title, 9, 10, kTitleIntro, 14));
  EXPECT_TRUE(drill::textShows(*title, 11, 20, kTitleTopic, 11));
  EXPECT_TRUE(drill::textShows(*title, 17, 55, kCreditLabel, 2));
  EXPECT_TRUE(drill::textShows(*title, 17, 61, kCreditName, 10));
  EXPECT_TRUE(drill::textShows(*title, 18, 51, kCreditSchool, 5));
  EXPECT_TRUE(drill::textShows(*title, 22, 25, kPressSpace, 6));
  EXPECT_TRUE(drill::rowBlank(*title, 1)) << "the captured \"?\" is gone";
  EXPECT_EQ(firstPoll, 480u) << "the prompt appears when the title tune returns";
}

TEST(Flow, PromptsBeepAtEveryKeyButSpaceAndEsc) {
  drill::Drill d;
  // Enter, Tab, a digit, a letter, F1 and Up at the title; then Space starts the run.
  for (const char* key : {"\r", "\t", "1", "a", "\0;", "\0H"})
    d.backend.type(std::string(key, key[0] ? 1 : 2));
  d.type(" ");
  std::optional<console::Screen> firstExercise;
  d.backend.onPoll = [&] {
    // The cursor stands at the end of record 1 once exercise 1 has been read, which tells its
    // screen from the title's earlier polls.
    if (!firstExercise && d.trainer.stream().cursor() == drill::recordEnd(1))
      firstExercise = d.screen();
  };
  EXPECT_EQ(d.run(), 0);
  // One bell per key, not per byte: four plain keys and two extended ones, each a zero byte plus a
  // second byte, give 6. The Space that starts the run adds none.
  EXPECT_EQ(d.bells(), 6);
  ASSERT_TRUE(firstExercise);
  EXPECT_TRUE(drill::textShows(*firstExercise, 2, 13, kHeaderStart, 2));
  EXPECT_TRUE(drill::textShows(*firstExercise, 2, 38, kHeaderEach, 12));
  EXPECT_TRUE(drill::textShows(*firstExercise, 2, 46, kHeaderElement, 2));
  EXPECT_TRUE(drill::textShows(*firstExercise, 3, 26, kHeaderInputs, 2));
  EXPECT_TRUE(drill::textShows(*firstExercise, 28, 5, kEscHint, 7));
  EXPECT_FALSE(drill::textShows(*firstExercise, 28, 51, "Tab", 4));
}

TEST(Flow, ContinuePromptBeepsThenRunsAgainWithoutTheTitle) {
  drill::Drill d;
  d.playTo(25);
  d.type(" ");         // leave the results screen
  d.type("\x1b \r3");  // Esc, Space, Enter and 3 only beep here
  d.type("1");         // another run
  int titles = 0;
  std::optional<console::Screen> prompt, secondRun;
  d.backend.onPoll = [&] {
    const auto& s = d.screen();
    if (drill::textShows(s, 11, 20, kTitleTopic, 11)) ++titles;
    if (!prompt && drill::textShows(s, 10, 27, kContinueQuestion, 6)) prompt = s;
    // The first run passes the end of record 1 too, so the cursor counts only after the continue
    // prompt has been seen.
    if (prompt && !secondRun && d.trainer.stream().cursor() == drill::recordEnd(1)) secondRun = s;
  };
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(titles, 1) << "the title is shown once per start (polled once, then Space)";
  ASSERT_TRUE(prompt);
  EXPECT_TRUE(drill::textShows(*prompt, 12, 33, kContinueYes, 6));
  EXPECT_TRUE(drill::textShows(*prompt, 13, 33, kContinueNo, 6));
  EXPECT_TRUE(drill::textShows(*prompt, 15, 24, kContinueHint, 6));
  EXPECT_EQ(d.bells(), 4);
  ASSERT_TRUE(secondRun) << "\"1\" starts a new run at its first exercise";
  EXPECT_FALSE(drill::textShows(*secondRun, 28, 51, "Tab", 4));
  EXPECT_EQ(d.trainer.state().multiOutputFlag, 0) << "the new run starts at stage 1 again";
}

// Where Esc (or "2") is pressed decides the colour of the goodbye.
struct FarewellCase {
  const char* name;
  int exercise;      // the exercise whose screen the keys reach (0: the title)
  const char* keys;  // typed there
  int colour;
};

// The goodbye takes the colour current at the exit: 14 from the set-up, 12 once every cell is
// filled, 15 after the warning, 6 at a prompt. Exercise 1 has one cell, so "1" completes it;
// exercise 13 has two, so it takes "1", Tab, "1"; exercise 19 has three, so "1" and Tab still
// leave 14.
const FarewellCase kFarewells[] = {
    {"Esc on the title", 0, "\x1b", 6},
    {"Esc at a press-space prompt", 1, "0\r\x1b", 6},
    {"Esc in a fresh answer entry", 1, "\x1b", 14},
    {"Esc with the answer complete", 1, "1\x1b", 12},
    {"Esc after the warning, answer incomplete", 13, "\r\x1b", 15},
    {"Esc after the warning, answer completed", 13, "\r1\t1\x1b", 12},
    {"Esc in a stage 4 answer entry", 19, "1\t\x1b", 14},
};

TEST(Flow, GoodbyeIsPrintedInTheColourLeftWhereTheProgramWasLeft) {
  for (const FarewellCase& c : kFarewells) {
    drill::Drill d;
    if (c.exercise > 0) d.playTo(c.exercise);
    d.type(c.keys);
    EXPECT_EQ(d.run(), 0) << c.name;
    EXPECT_TRUE(drill::textShows(d.screen(), 12, 30, kGoodbye, c.colour)) << c.name;
  }
}

TEST(Flow, GoodbyeAtTheContinuePromptAndAtTheResults) {
  // The Space in " 2" leaves the results, so "2" is read at the continue prompt; the lone Esc is
  // read at the results themselves.
  for (const char* keys : {" 2", "\x1b"}) {
    drill::Drill d;
    d.playTo(25);
    d.type(keys);
    EXPECT_EQ(d.run(), 0);
    EXPECT_TRUE(drill::textShows(d.screen(), 12, 30, kGoodbye, 6)) << keys;
  }
}

TEST(Flow, GoodbyeTuneEndsWithoutItsLastNote) {
  drill::Drill d;
  // The title's prompt is already waiting at tick 480, so Esc is read at tick 2000 and the goodbye
  // tune is timed from there.
  d.backend.typeAt(2000, "\x1b");  // long after the title tune has ended
  EXPECT_EQ(d.run(), 0);
  EXPECT_FALSE(d.backend.displayOpen()) << "the display was handed back";
  int goodbyeNotes = 0;
  std::optional<std::uint64_t> silencedAt;
  for (const SoundEvent& e : d.backend.tones().events()) {
    // The event list covers the whole run, title tune included; the duration of 94 is what singles
    // out the goodbye's notes.
    if (e.kind == SoundEvent::Kind::entryStarted && e.entry.counted && e.entry.duration == 94) {
      ++goodbyeNotes;
    }
    // Each later silencing overwrites the earlier one, so the tick left at the end is the last,
    // expected at 3057.
    if (e.kind == SoundEvent::Kind::silenced) silencedAt = e.tick;
  }
  EXPECT_EQ(goodbyeNotes, 10) << "the eleventh note is dropped";
  ASSERT_TRUE(silencedAt);
  EXPECT_EQ(*silencedAt, 2000u + 1057u) << "endProgram follows the goodbye tune's return at once";
}

}  // namespace
