// Sound entries as the tests write them: a sounding note, the uncounted gap after it, and a
// counted silence (a rest or a pause).
#pragma once

#include <cstdint>
#include <vector>

#include "console/tunes.h"

namespace console::entries {

inline SoundEntry note(std::uint16_t frequency, std::uint16_t ticks) {
  return {true, frequency, ticks};
}
inline SoundEntry gap(std::uint16_t ticks) {
  return {false, 0, ticks};
}
inline SoundEntry pause(std::uint16_t ticks) {
  return {true, 0, ticks};
}

// The system's bell as this program sounds it (its pitch and length are the program's own): an
// 800 Hz tone of 58 player ticks, about a tenth of a second.
inline constexpr std::uint16_t kBellFrequency = 800;
inline constexpr std::uint16_t kBellTicks = 58;

// The entries of the trainer's tunes, worked out by hand from the notation.
// "O4L13EFGA.GA.": eighth-ish notes of 79 ticks and dotted ones of 118, each with its gap.
inline std::vector<SoundEntry> titleEntries() {
  return {note(1319, 79),  gap(10), note(1397, 79), gap(10), note(1568, 79),  gap(10),
          note(1760, 118), gap(16), note(1568, 79), gap(10), note(1760, 118), gap(16)};
}

// "o4l11agagaagfega": eleven notes of 94 ticks, each with a gap of 13.
inline std::vector<SoundEntry> goodbyeEntries() {
  std::vector<SoundEntry> entries;
  for (std::uint16_t frequency :
       {1760, 1568, 1760, 1568, 1760, 1760, 1568, 1397, 1319, 1568, 1760}) {
    entries.push_back(note(frequency, 94));
    entries.push_back(gap(13));
  }
  return entries;
}

// "L15N6N3.": the two low notes of the error tune.
inline std::vector<SoundEntry> wrongTuneEntries() {
  return {note(87, 69), gap(9), note(73, 103), gap(13)};
}

}  // namespace console::entries
