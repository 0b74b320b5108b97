// The tune notation: note frequencies, duration units and the entries a tune text becomes.
#include "console/tunes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/program_end.h"
#include "sound_entries.h"

namespace console {
namespace {

using entries::gap;
using entries::note;
using entries::pause;

// Every call gets fresh default settings, so no case depends on the octave or length an earlier
// one set. A ProgramEnd thrown by the parser passes through to the caller.
std::vector<SoundEntry> parse(std::string_view tune) {
  MusicSettings settings;
  return parseTune(tune, settings);
}

TEST(NoteFrequencyTest, OctaveSixIsTheTable) {
  // Tones run from 0 for C to 11 for B. The test below derives the lower octaves from these
  // values, so they are pinned here first.
  const std::vector<int> expected = {4186, 4435, 4699, 4978, 5274, 5588,
                                     5920, 6272, 6645, 7040, 7459, 7902};
  for (int tone = 0; tone < 12; ++tone) EXPECT_EQ(noteFrequency(6, tone), expected[tone]) << tone;
}

TEST(NoteFrequencyTest, LowerOctavesShiftAndRoundOnTheLastBitShiftedOut) {
  struct Case {
    int octave, tone, frequency;
  };
  // For example, octave 4 tone 0 is 4186 / 4 = 1046.5, rounded up to 1047, while octave 0 tone 5
  // is 5588 / 64 = 87.3, rounded down to 87.
  const std::vector<Case> cases = {
      {4, 9, 1760}, {2, 9, 440}, {4, 0, 1047}, {4, 11, 1976}, {4, 4, 1319}, {4, 5, 1397},
      {4, 7, 1568}, {0, 0, 65},  {0, 11, 123}, {0, 5, 87},    {0, 2, 73},   {5, 1, 2218},
      {3, 10, 932}, {1, 6, 185}, {5, 0, 2093}, {0, 9, 110},   {3, 4, 659},  {1, 3, 156},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noteFrequency(c.octave, c.tone), c.frequency) << c.octave << "/" << c.tone;
  }
  // Every octave keeps the rule: the octave-6 value divided by a power of two, rounded to the
  // nearest whole Hz with halves rounded up.
  for (int octave = 5; octave >= 0; --octave) {
    for (int tone = 0; tone < 12; ++tone) {
      // Dividing by a power of two is exact in a double, so a half stays exactly a half and the
      // floor below rounds it up reliably.
      const double exact = noteFrequency(6, tone) / std::pow(2.0, 6 - octave);
      EXPECT_EQ(noteFrequency(octave, tone), std::floor(exact + 0.5)) << octave << "/" << tone;
    }
  }
}

// The half is taken in whole numbers: 7 units give 7 + 3 = 10 ticks. 43690 units give 43690 +
// 21845 = 65535, the largest 16-bit value, and from 43691 on the result stays there.
TEST(UnitsToTicksTest, AddsHalfAndCaps) {
  struct Case {
    int units, ticks;
  };
  const std::vector<Case> cases = {{1, 1},         {2, 3},         {7, 10},        {25, 37},
                                   {175, 262},     {200, 300},     {43690, 65535}, {43691, 65535},
                                   {65535, 65535}, {100000, 65535}};
  for (const Case& c : cases) EXPECT_EQ(unitsToTicks(c.units), c.ticks) << c.units;
}

// A note's units are split into 7/8 of sound and 1/8 of gap, each rounded down by itself, so the
// two may add up to less than the whole. With L13C... the 113 units give 98 of sound and 14 of
// gap, or 147 and 21 ticks. Pauses are not split: P1 is 800 units and one entry of 1200 ticks.
TEST(ParseTuneTest, TheTrainerTunesGiveTheirEntries) {
  struct Case {
    std::string tune;
    std::vector<SoundEntry> entries;
  };
  // P3 at tempo 120 is 96000 div (120 x 3) = 266 units, which makes 399 ticks.
  std::vector<SoundEntry> warning = entries::titleEntries();
  warning.push_back(pause(399));
  const std::vector<Case> cases = {
      {"O4L13EFGA.GA.", entries::titleEntries()},
      {"O4L13EFGA.GA.P3", warning},
      {"o4l11agagaagfega", entries::goodbyeEntries()},
      {"L15N6N3.", entries::wrongTuneEntries()},
      {"p5", {pause(240)}},
      // A quarter note at tempo 120: 200 units, 175 of sound and 25 of gap.
      {"L4C", {note(1047, 262), gap(37)}},
      // Two dots: 200 + 100 + 50 units.
      {"L4C..", {note(1047, 459), gap(64)}},
      // Halving in whole units: 61 + 30 + 15 + 7 units for L13 with three dots.
      {"L13C...", {note(1047, 147), gap(21)}},
      {"N0", {pause(300)}},
      {"L8N0.", {pause(225)}},
      {"P0", {}},
      {"P0.", {}},
      {"P1", {pause(1200)}},
      {"P64", {pause(18)}},
      {"L64A", {note(1760, 15), gap(1)}},
      {"N1", {note(65, 262), gap(37)}},
      {"N84", {note(7902, 262), gap(37)}},
      {"O6C", {note(4186, 262), gap(37)}},
      {"O0B", {note(123, 262), gap(37)}},
      {"", {}},
      {" \t ", {}},
      {"O4L4", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.tune), c.entries) << c.tune;
}

TEST(ParseTuneTest, CaseAndBlanksDoNotMatter) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"o4l11agagaagfega", "O4L11AGAGAAGFEGA"},
      {"O4L13EFGA.GA.P3", "o4l13efga.ga.p3"},
      {"L15N6N3.", "l15n6n3."},
      {"O4L13EFGA.GA.", " O4 L13\tE F G A. G\tA. "},
      {"p5", "\tP5 "},
  };
  for (const auto& [first, second] : pairs) {
    EXPECT_EQ(parse(first), parse(second)) << first << " / " << second;
    // Without this, a parser that returned nothing for both spellings would pass the comparison.
    EXPECT_FALSE(parse(first).empty());
  }
}

// One settings object goes through all the calls, so the order of the steps matters: each
// expectation rests on what the tunes before it left behind.
TEST(ParseTuneTest, SettingsCarryOverFromTuneToTune) {
  MusicSettings settings;
  EXPECT_EQ(parseTune("A", settings), (std::vector<SoundEntry>{note(1760, 262), gap(37)}));
  parseTune("O2L8", settings);
  EXPECT_EQ(settings.octave, 2);
  EXPECT_EQ(settings.defaultLength, 8);
  // L8 is 100 units: 87 of sound and 12 of gap after rounding down, hence 130 and 18 ticks.
  EXPECT_EQ(parseTune("A", settings), (std::vector<SoundEntry>{note(440, 130), gap(18)}));
  // N names its own octave and leaves the octave setting alone; L stays.
  parseTune("L15N6N3.", settings);
  EXPECT_EQ(settings.octave, 2);
  EXPECT_EQ(settings.defaultLength, 15);
  // A pause's own length does not change the default length.
  parseTune("P3", settings);
  EXPECT_EQ(settings.defaultLength, 15);
  // The N items and the pause left octave 2 and length 15 in force: 53 units split into 46 and 6,
  // or 69 and 9 ticks.
  EXPECT_EQ(parseTune("A", settings), (std::vector<SoundEntry>{note(440, 69), gap(9)}));
}

TEST(ParseTuneTest, FollowsTheTempoSetting) {
  struct Case {
    int tempo;
    std::string tune;
    std::vector<SoundEntry> entries;
  };
  const std::vector<Case> cases = {
      // 96000 div (255 x 64) = 5 units: 4 of sound, and a gap of 0 units is not queued.
      {255, "L64A", {note(1760, 6)}},
      // One unit: the sounding part is at least one unit.
      {1500, "L64A", {note(1760, 1)}},
      {60, "L4A", {note(1760, 525), gap(75)}},
  };
  for (const Case& c : cases) {
    MusicSettings settings;
    settings.tempo = c.tempo;
    EXPECT_EQ(parseTune(c.tune, settings), c.entries) << c.tempo << " " << c.tune;
  }
}

// The refused tunes include numbers that are missing or just out of range (O7, L0, L65, P65, N85),
// a dot with no note or pause before it, and a number too large for a 32-bit int. Blanks are
// allowed between items but not between a letter and its number, as in "O 4", and a line break is
// no blank.
TEST(ParseTuneTest, RefusesWhatIsNoItemOfTheNotation) {
  const std::vector<std::string> tunes = {
      "H",    "X",   "A#", "A-", "A+",  "A4",   ".",   "A;",  "O",   "O7",           "O10",
      "OA",   "O-1", "L",  "L0", "L65", "L100", "P",   "P65", "N",   "N85",          "N999",
      "T120", "MS",  ">",  "<",  "O4.", "L4.",  "A\n", "A,B", "O 4", "L99999999999", "ЕФ",
  };
  for (const std::string& tune : tunes) {
    try {
      parse(tune);
      // Reached only when the parser did not throw. It records the failure without leaving the
      // loop, so the remaining tunes are still tried.
      ADD_FAILURE() << "accepted " << tune;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exitCode, 1) << tune;
      EXPECT_EQ(end.message, "Illegal function call") << tune;
    }
  }
}

// Settings are written as each item is read and are not rolled back: O2 and L8 stay in force
// although O9 ends the call. The note read between them is lost, since the exception takes the
// place of the returned entries.
TEST(ParseTuneTest, AFailureKeepsTheSettingsTheItemsBeforeItMade) {
  MusicSettings settings;
  EXPECT_THROW(parseTune("O2L8AO9", settings), ProgramEnd);
  EXPECT_EQ(settings.octave, 2);
  EXPECT_EQ(settings.defaultLength, 8);
  // The refused L0 must leave the 16 set just before it in the same tune.
  EXPECT_THROW(parseTune("L16L0", settings), ProgramEnd);
  EXPECT_EQ(settings.defaultLength, 16);
}

}  // namespace
}  // namespace console
