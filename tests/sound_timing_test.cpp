// playTune, playTone and beep on the virtual clock: what sounds, for how long, and when each call
// returns, tick by tick.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "console/sound.h"
#include "console/virtual_tone_driver.h"
#include "sound_entries.h"

namespace console {
namespace {

using EventKind = SoundEvent::Kind;

using entries::gap;
using entries::goodbyeEntries;
using entries::note;
using entries::pause;
using entries::titleEntries;
using entries::wrongTuneEntries;

struct Heard {
  std::vector<SoundEntry> entries;
  std::vector<std::uint64_t> starts;
};

Heard heard(const VirtualToneDriver& driver) {
  Heard result;
  for (const SoundEvent& event : driver.events()) {
    if (event.kind != EventKind::entryStarted) continue;
    result.entries.push_back(event.entry);
    result.starts.push_back(event.tick);
  }
  return result;
}

// The ticks of the stop events.
std::vector<std::uint64_t> stops(const VirtualToneDriver& driver) {
  std::vector<std::uint64_t> result;
  for (const SoundEvent& event : driver.events()) {
    if (event.kind == EventKind::stopped) result.push_back(event.tick);
  }
  return result;
}

using Call = std::function<void(Sound&)>;

Call tune(std::string text) {
  return [text](Sound& sound) { sound.playTune(text); };
}

std::vector<Call> praiseSweep() {
  std::vector<Call> calls;
  for (std::int16_t f = 440; f <= 1430; f += 110) {
    calls.push_back([f](Sound& sound) { sound.playTone(f, f / 1500.0f); });
  }
  return calls;
}

// Runs the calls from a silent start and notes the tick at which each returns.
std::vector<std::uint64_t> run(VirtualToneDriver& driver, Sound& sound,
                               const std::vector<Call>& calls) {
  std::vector<std::uint64_t> returns;
  for (const Call& call : calls) {
    call(sound);
    returns.push_back(driver.now());
  }
  return returns;
}

TEST(SoundTimingTest, TheTrainerSoundsPlayTheirEntriesAndReturnOnTime) {
  struct Case {
    std::string name;
    std::vector<Call> calls;
    std::vector<SoundEntry> entries;
    std::uint64_t length;
    std::vector<std::uint64_t> returns;
  };
  std::vector<SoundEntry> warning = titleEntries();
  warning.push_back(pause(399));
  const std::vector<Case> cases = {
      {"title", {tune("O4L13EFGA.GA.")}, titleEntries(), 624, {480}},
      {"warning", {tune("O4L13EFGA.GA.P3")}, warning, 1023, {608}},
      {"goodbye", {tune("o4l11agagaagfega")}, goodbyeEntries(), 1177, {1057}},
      {"error tune", {tune("L15N6N3.")}, wrongTuneEntries(), 194, {69}},
      {"error pause", {tune("p5")}, {pause(240)}, 240, {0}},
      {"praise sweep",
       praiseSweep(),
       {note(440, 9), note(550, 12), note(660, 15), note(770, 16), note(880, 19), note(990, 22),
        note(1100, 24), note(1210, 27), note(1320, 28), note(1430, 31)},
       203,
       {0, 0, 9, 21, 36, 52, 71, 93, 117, 144}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    EXPECT_EQ(run(driver, sound, c.calls), c.returns);
    driver.waitStopped();
    const Heard result = heard(driver);
    EXPECT_EQ(result.entries, c.entries);
    // The first entry starts on the first tick, each next one on the tick the one before ends.
    std::uint64_t expectedStart = 1;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < result.entries.size(); ++i) {
      EXPECT_EQ(result.starts[i], expectedStart) << "entry " << i;
      expectedStart += result.entries[i].duration;
      total += result.entries[i].duration;
    }
    EXPECT_EQ(total, c.length);
    EXPECT_EQ(stops(driver), std::vector<std::uint64_t>{1 + c.length});
  }
}

TEST(SoundTimingTest, PraiseWordComesSixtyTicksBeforeTheSweepEnds) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  run(driver, sound, praiseSweep());
  const std::uint64_t wordAt = driver.now();
  driver.waitStopped();
  EXPECT_EQ(driver.now() - wordAt, 60u);
}

TEST(SoundTimingTest, WrongAnswerTimeline) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  std::vector<Call> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(tune("L15N6N3."));
    calls.push_back(tune("p5"));
  }
  EXPECT_EQ(run(driver, sound, calls), (std::vector<std::uint64_t>{69, 181, 503, 615, 937, 1049}));
  driver.waitStopped();
  EXPECT_EQ(driver.now(), 1303u);
  EXPECT_EQ(stops(driver), std::vector<std::uint64_t>{1303});
  const Heard result = heard(driver);
  std::vector<SoundEntry> expected;
  for (int i = 0; i < 3; ++i) {
    for (const SoundEntry& entry : wrongTuneEntries()) expected.push_back(entry);
    expected.push_back(pause(240));
  }
  EXPECT_EQ(result.entries, expected);
  // The last pause is the sound that runs on until the end.
  EXPECT_EQ(result.starts.back() + result.entries.back().duration, 1303u);
}

TEST(SoundTimingTest, CaseOfTheTuneTextDoesNotChangeTheSound) {
  VirtualToneDriver lower;
  VirtualToneDriver upper;
  Sound lowerSound(lower, lower);
  Sound upperSound(upper, upper);
  lowerSound.playTune("o4l11agagaagfega");
  upperSound.playTune("O4L11AGAGAAGFEGA");
  EXPECT_EQ(lower.now(), upper.now());
  lower.waitStopped();
  upper.waitStopped();
  EXPECT_EQ(lower.events(), upper.events());
  EXPECT_EQ(heard(lower).entries, goodbyeEntries());
}

TEST(SoundTimingTest, SettingsCarryOverBetweenTunes) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  sound.playTune("L15N6N3.");
  EXPECT_EQ(sound.settings().octave, 4);
  EXPECT_EQ(sound.settings().defaultLength, 15);
  sound.playTune("O2");
  sound.playTune("A");
  driver.waitStopped();
  const Heard result = heard(driver);
  ASSERT_GE(result.entries.size(), 2u);
  // A at octave 2 and the length 15 that the error tune left.
  EXPECT_EQ(result.entries[result.entries.size() - 2], note(440, 69));
  EXPECT_EQ(result.entries.back(), gap(9));
}

TEST(SoundTimingTest, ALongTuneWaitsForRoomInTheQueue) {
  // 40 notes of L64 make 80 entries: more than twice the queue.
  std::string text = "O4L64";
  for (int i = 0; i < 40; ++i) text += "CDEFGAB"[i % 7];
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  int mostQueued = 0;
  std::uint64_t firstTickQueued = 0;
  driver.onTick = [&](std::uint64_t tick) {
    mostQueued = std::max(mostQueued, driver.player().queued());
    if (tick == 1) firstTickQueued = static_cast<std::uint64_t>(driver.player().queued());
  };
  sound.playTune(text);
  // The 39th note has one tick left and only the 40th waits: 1 + 38 x (15 + 1) + 14.
  EXPECT_EQ(driver.now(), 623u);
  // The player began while the tune was still being queued, from a full queue.
  EXPECT_EQ(firstTickQueued, 37u);
  EXPECT_EQ(mostQueued, 38);
  driver.waitStopped();
  const Heard result = heard(driver);
  ASSERT_EQ(result.entries.size(), 80u);
  MusicSettings settings;
  EXPECT_EQ(result.entries, parseTune(text, settings));
  for (std::size_t i = 1; i < result.entries.size(); ++i) {
    EXPECT_EQ(result.starts[i], result.starts[i - 1] + result.entries[i - 1].duration);
  }
}

TEST(SoundTimingTest, PlayToneRoundsItsLengthInSinglePrecision) {
  struct Case {
    float duration;
    int ticks;  // 0: nothing is queued
  };
  const std::vector<Case> cases = {
      {440 / 1500.0f, 9},    // n = 6
      {1430 / 1500.0f, 31},  // n = 21
      {0.25f, 9},            // n = 5.5, to the even 6
      {0.75f, 24},           // n = 16.5, to the even 16
      {1.0f, 33},            // n = 22
      {1 / 44.0f, 0},        // 22 x d is 0.5 in single precision, to the even 0
      {3 / 44.0f, 3},        // 1.5, to the even 2
      {0.02f, 0},            // n = 0.44
      {1000.0f, 33000},      // n = 22000
      {2978.0f, 65535},      // n = 65516: 98274 ticks, capped
      {3000.0f, 65535},      // n = 66000, capped at 65535 first
      {65535.4f, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    sound.playTone(880, c.duration);
    EXPECT_EQ(driver.now(), 0u);
    EXPECT_EQ(driver.player().running(), c.ticks > 0);
    driver.waitStopped();
    const Heard result = heard(driver);
    if (c.ticks == 0) {
      EXPECT_TRUE(result.entries.empty());
    } else {
      EXPECT_EQ(result.entries,
                std::vector<SoundEntry>{note(880, static_cast<std::uint16_t>(c.ticks))});
    }
  }
}

TEST(SoundTimingTest, AToneTooShortToQueueReturnsAtOnceEvenWhileATunePlays) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  sound.playTune("O4L13EFGA.GA.P3");
  const std::uint64_t before = driver.now();
  sound.playTone(440, 0.02f);
  EXPECT_EQ(driver.now(), before);
  driver.waitStopped();
  EXPECT_EQ(heard(driver).entries.size(), 13u);
}

TEST(SoundTimingTest, AToneOfLengthZeroStopsThePlayerAndDropsTheQueue) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  sound.playTune("O4L13EFGA.GA.");
  ASSERT_EQ(driver.now(), 480u);
  sound.playTone(440, 0.0f);
  EXPECT_EQ(driver.now(), 480u);
  EXPECT_FALSE(driver.player().running());
  EXPECT_EQ(driver.player().queued(), 0);
  ASSERT_FALSE(driver.events().empty());
  EXPECT_EQ(driver.events().back(), (SoundEvent{EventKind::silenced, 480, {}}));
  driver.advance(500);
  EXPECT_EQ(driver.events().back().kind, EventKind::silenced);
  // Five notes started, the sixth was dropped.
  EXPECT_EQ(heard(driver).entries.size(), 9u);
}

TEST(SoundTimingTest, ProgramEndDropsTheGoodbyeTunesLastNote) {
  VirtualToneDriver driver;
  Sound sound(driver, driver);
  sound.playTune("o4l11agagaagfega");
  EXPECT_EQ(driver.now(), 1057u);
  sound.silence();
  driver.advance(300);
  const Heard result = heard(driver);
  // Ten notes and their gaps but the last; the eleventh note never sounds.
  const std::vector<SoundEntry> all = goodbyeEntries();
  EXPECT_EQ(result.entries, std::vector<SoundEntry>(all.begin(), all.begin() + 19));
  EXPECT_EQ(driver.events().back(), (SoundEvent{EventKind::silenced, 1057, {}}));
}

TEST(SoundTimingTest, BeepRingsOnlyOnceThePlayerHasStopped) {
  struct Case {
    std::string name;
    std::string tune;  // played before the beep; empty for none
    std::uint64_t bellAt;
  };
  const std::vector<Case> cases = {
      {"from silence", "", 0},
      {"during a tune", "O4L13EFGA.GA.", 625},
      {"during the closing pause", "O4L13EFGA.GA.P3", 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    if (!c.tune.empty()) sound.playTune(c.tune);
    sound.beep();
    EXPECT_EQ(driver.now(), c.bellAt);
    ASSERT_FALSE(driver.events().empty());
    EXPECT_EQ(driver.events().back(), (SoundEvent{EventKind::bell, c.bellAt, {}}));
    EXPECT_FALSE(driver.player().running());
  }
}

TEST(SoundTimingTest, ValuesOutOfRangeStopTheProgram) {
  struct Case {
    std::string name;
    Call call;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {"unknown letter", tune("O4L13EFGH")},
      {"sharp", tune("C#")},
      {"octave 7", tune("O7A")},
      {"octave without number", tune("OA")},
      {"length 0", tune("L0A")},
      {"length 65", tune("L65A")},
      {"pause 65", tune("P65")},
      {"pause without number", tune("P")},
      {"note number 85", tune("N85")},
      {"stray dot", tune(".")},
      {"frequency 1", [](Sound& s) { s.playTone(1, 1.0f); }},
      {"frequency 36", [](Sound& s) { s.playTone(36, 1.0f); }},
      {"frequency -1", [](Sound& s) { s.playTone(-1, 1.0f); }},
      {"frequency -32768", [](Sound& s) { s.playTone(-32768, 1.0f); }},
      {"frequency 36 with length 0", [](Sound& s) { s.playTone(36, 0.0f); }},
      {"negative length", [](Sound& s) { s.playTone(440, -0.5f); }},
      {"tiny negative length", [](Sound& s) { s.playTone(440, -1e-30f); }},
      {"length rounding to 65536", [](Sound& s) { s.playTone(440, 65535.5f); }},
      {"length 65536", [](Sound& s) { s.playTone(440, 65536.0f); }},
      {"huge length", [](Sound& s) { s.playTone(440, 1e30f); }},
      {"infinite length", [&](Sound& s) { s.playTone(440, infinity); }},
      {"length not a number", [&](Sound& s) { s.playTone(440, nan); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    try {
      c.call(sound);
      ADD_FAILURE() << "accepted";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 1);
      EXPECT_EQ(end.message, "Illegal function call");
    }
    // Nothing of the refused call was queued or sounded.
    EXPECT_FALSE(driver.player().running());
    EXPECT_EQ(driver.player().queued(), 0);
    EXPECT_TRUE(driver.events().empty());
  }
}

TEST(SoundTimingTest, ValuesAtTheEdgesOfTheRangeAreAccepted) {
  const std::vector<std::pair<std::int16_t, float>> tones = {
      {0, 1.0f}, {37, 1.0f}, {32767, 1.0f}, {440, 65534.5f}, {440, 65535.4f}};
  for (const auto& [frequency, duration] : tones) {
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    EXPECT_NO_THROW(sound.playTone(frequency, duration)) << frequency << " " << duration;
    EXPECT_TRUE(driver.player().running());
  }
  for (const std::string text : {"O0O6L1L64P64N84N0", "P0"}) {
    VirtualToneDriver driver;
    Sound sound(driver, driver);
    EXPECT_NO_THROW(sound.playTune(text)) << text;
  }
}

TEST(VirtualToneDriverTest, AWaitOnAStoppedPlayerStartsIt) {
  VirtualToneDriver driver;
  // A wait that never ends would otherwise hang the test.
  driver.onTick = [](std::uint64_t tick) {
    if (tick > 1000) throw std::runtime_error("the wait does not end");
  };
  driver.queue(note(440, 5));
  driver.queue(note(550, 5));
  driver.queue(note(660, 5));
  driver.waitNearlyIdle();
  // The second tone has one tick left and only the third waits.
  EXPECT_EQ(driver.now(), 10u);
  EXPECT_TRUE(driver.player().nearlyIdle());
  driver.waitStopped();
  EXPECT_EQ(driver.now(), 16u);
  // Waits on a stopped, empty player return at once.
  driver.waitStopped();
  driver.waitNearlyIdle();
  EXPECT_EQ(driver.now(), 16u);
}

// The one wait of every driver asks its waiter to sleep until the tick at which its condition
// will hold, looks again when the waiter returns, and ends, false, when the waiter reports a quit;
// the player is left as it was and a later wait goes on from there.
TEST(VirtualToneDriverTest, AWaitSleepsThroughItsWaiterToTheTickOfItsCondition) {
  struct Waiter final : ToneWaiter {
    explicit Waiter(VirtualToneDriver& driver) : driver(driver) {}
    bool idleUntil(std::uint64_t tick) override {
      asked.push_back(tick);
      if (quitAfter > 0 && static_cast<int>(asked.size()) >= quitAfter) return false;
      // A sleep that wakes early, one tick at a time, as a key or a window event would end it.
      driver.advance(1);
      return true;
    }
    VirtualToneDriver& driver;
    std::vector<std::uint64_t> asked;
    int quitAfter = 0;
  };
  VirtualToneDriver driver;
  Waiter waiter(driver);
  driver.queue(note(440, 5), waiter);
  driver.queue(note(550, 5), waiter);
  driver.queue(note(660, 5), waiter);
  // Nearly idle at tick 10 of the run (the second tone, taken at tick 6, has one tick left; the
  // third waits): every sleep is asked for that tick.
  EXPECT_TRUE(driver.waitNearlyIdle(waiter));
  EXPECT_EQ(driver.now(), 10u);
  EXPECT_EQ(waiter.asked, std::vector<std::uint64_t>(10, 10));
  // A quit at the third sleep of the wait for the stop ends it there.
  waiter.asked.clear();
  waiter.quitAfter = 3;
  EXPECT_FALSE(driver.waitStopped(waiter));
  EXPECT_EQ(driver.now(), 12u);
  EXPECT_EQ(waiter.asked, (std::vector<std::uint64_t>{16, 16, 16}));
  EXPECT_TRUE(driver.player().running());
  // Without a quit the wait ends on the stopping tick.
  waiter.quitAfter = 0;
  EXPECT_TRUE(driver.waitStopped(waiter));
  EXPECT_EQ(driver.now(), 16u);
}

TEST(VirtualToneDriverTest, AFullQueueStartsThePlayerAndWaitsForOneEntry) {
  VirtualToneDriver driver;
  for (int i = 0; i < TonePlayer::kQueueCapacity; ++i) driver.queue(note(440, 3));
  EXPECT_EQ(driver.now(), 0u);
  EXPECT_FALSE(driver.player().running());
  driver.queue(note(880, 3));
  EXPECT_EQ(driver.now(), 1u);
  EXPECT_TRUE(driver.player().running());
  EXPECT_EQ(driver.player().queued(), 38);
  driver.queue(note(990, 3));
  EXPECT_EQ(driver.now(), 4u);
}

TEST(VirtualToneDriverTest, EventsAndTheTickHookFollowTheClock) {
  VirtualToneDriver driver;
  std::vector<std::uint64_t> hooked;
  driver.onTick = [&](std::uint64_t tick) {
    EXPECT_EQ(tick, driver.now());
    hooked.push_back(tick);
  };
  driver.advance(2);  // a stopped player: time passes, nothing sounds
  driver.queue(note(440, 2));
  driver.queue(gap(1));
  driver.start();
  driver.waitStopped();
  driver.ringBell();
  driver.stopAndDrop();
  EXPECT_EQ(hooked, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  const std::vector<SoundEvent> expected = {
      {EventKind::entryStarted, 3, note(440, 2)},
      {EventKind::entryStarted, 5, gap(1)},
      {EventKind::stopped, 6, {}},
      {EventKind::bell, 6, {}},
      {EventKind::silenced, 6, {}},
  };
  EXPECT_EQ(driver.events(), expected);
  driver.clearEvents();
  EXPECT_TRUE(driver.events().empty());
}

}  // namespace
}  // namespace console
