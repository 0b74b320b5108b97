// The tune notation: a tune text becomes the sound entries that the tone player sounds.
//
// Notes A..G, N n, O n, L n, P n and dots, in either case; blanks and tabs are skipped. The
// settings (octave, default length, tempo) carry over from one tune to the next.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace console {

// One item of the tone queue.
struct SoundEntry {
  bool counted = true;          // false only for the articulation gap after a note
  std::uint16_t frequency = 0;  // Hz; 0 is silence
  std::uint16_t duration = 1;   // player ticks, 1..65535
  bool operator==(const SoundEntry&) const = default;
};

struct MusicSettings {
  int octave = 4;
  int defaultLength = 4;  // 1/n of a whole note
  int tempo = 120;        // quarter notes per minute
};

// The frequency of note 0..11 (C..B) in octave 0..6.
std::uint16_t noteFrequency(int octave, int note);

// Ticks of an entry of `units` duration units: units + units div 2, at most 65535.
std::uint16_t unitsToTicks(int units);

// Turns a tune text into its entries, updating the settings as the text says. Fails with
// "Illegal function call" on any item outside the notation or a number out of range; the
// settings are then left as the items before it set them.
std::vector<SoundEntry> parseTune(std::string_view tune, MusicSettings& settings);

}  // namespace console
