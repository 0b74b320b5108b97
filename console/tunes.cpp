// The tune notation parsed into sound entries with the music settings it changes.
#include "console/tunes.h"

#include <array>

#include "console/program_end.h"

namespace console {

namespace {

// The twelve notes of octave 6, C to B, in Hz: the equal-tempered scale with A at 7040 Hz.
constexpr std::array<int, 12> kOctaveSix = {4186, 4435, 4699, 4978, 5274, 5588,
                                            5920, 6272, 6645, 7040, 7459, 7902};

// Letters A..G as notes 0..11 counted from C.
constexpr std::array<int, 7> kLetterNote = {9, 11, 0, 2, 4, 5, 7};

constexpr int kHighestOctave = 6;
constexpr int kLongestLength = 64;
constexpr int kHighestNoteNumber = 84;
constexpr int kUnitsPerMinute = 96000;  // duration units of a whole minute at one note per beat

class TuneReader {
 public:
  TuneReader(std::string_view text, MusicSettings& settings) : text_(text), settings_(settings) {}

  std::vector<SoundEntry> read() {
    while (true) {
      skipBlanks();
      if (atEnd()) return std::move(entries_);
      const char letter = upper(text_[position_++]);
      if (letter >= 'A' && letter <= 'G') {
        note(settings_.octave, kLetterNote[letter - 'A'], settings_.defaultLength);
      } else if (letter == 'N') {
        const int number = numberUpTo(kHighestNoteNumber);
        if (number == 0) {
          rest(settings_.defaultLength);
        } else {
          note((number - 1) / 12, (number - 1) % 12, settings_.defaultLength);
        }
      } else if (letter == 'O') {
        settings_.octave = numberUpTo(kHighestOctave);
      } else if (letter == 'L') {
        const int length = numberUpTo(kLongestLength);
        if (length == 0) illegalFunctionCall();
        settings_.defaultLength = length;
      } else if (letter == 'P') {
        const int length = numberUpTo(kLongestLength);
        if (length == 0) {
          dottedUnits(1);  // dots after P0 lengthen nothing
        } else {
          rest(length);
        }
      } else {
        illegalFunctionCall();
      }
    }
  }

 private:
  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
  bool atEnd() const { return position_ >= text_.size(); }

  void skipBlanks() {
    while (!atEnd() && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
  }

  // The digit run right after a command letter; fails when there is none or it exceeds `highest`.
  int numberUpTo(int highest) {
    if (atEnd() || text_[position_] < '0' || text_[position_] > '9') illegalFunctionCall();
    int value = 0;
    while (!atEnd() && text_[position_] >= '0' && text_[position_] <= '9') {
      value = value * 10 + (text_[position_++] - '0');
      if (value > highest) illegalFunctionCall();
    }
    return value;
  }

  // The units of a length, lengthened by the dots that follow it: each dot adds half of what the
  // previous one added.
  int dottedUnits(int units) {
    int increment = units;
    while (!atEnd() && text_[position_] == '.') {
      ++position_;
      increment /= 2;
      units += increment;
    }
    return units;
  }

  int lengthUnits(int length) { return dottedUnits(kUnitsPerMinute / (settings_.tempo * length)); }

  void note(int octave, int tone, int length) {
    const int units = lengthUnits(length);
    const int sounding = (7 * units) / 8;
    entries_.push_back(
        {true, noteFrequency(octave, tone), unitsToTicks(sounding > 0 ? sounding : 1)});
    const int gap = units / 8;
    if (gap > 0) entries_.push_back({false, 0, unitsToTicks(gap)});
  }

  void rest(int length) { entries_.push_back({true, 0, unitsToTicks(lengthUnits(length))}); }

  std::string_view text_;
  MusicSettings& settings_;
  std::size_t position_ = 0;
  std::vector<SoundEntry> entries_;
};

}  // namespace

std::uint16_t noteFrequency(int octave, int note) {
  if (octave < 0 || octave > kHighestOctave || note < 0 || note >= 12) illegalFunctionCall();
  const int shift = kHighestOctave - octave;
  const int top = kOctaveSix[note];
  if (shift == 0) return static_cast<std::uint16_t>(top);
  // Shift right and round up when the last bit shifted out was 1.
  const int lastOut = (top >> (shift - 1)) & 1;
  return static_cast<std::uint16_t>((top >> shift) + lastOut);
}

std::uint16_t unitsToTicks(int units) {
  const long ticks = static_cast<long>(units) + units / 2;
  return static_cast<std::uint16_t>(ticks > 65535 ? 65535 : ticks);
}

std::vector<SoundEntry> parseTune(std::string_view tune, MusicSettings& settings) {
  return TuneReader(tune, settings).read();
}

}  // namespace console
