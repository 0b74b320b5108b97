// The drill's records: what a pupil's run leaves for a teacher to see. For every submitted answer
// its exercise, the answer and the expected outputs, the verdict, the time it took and the early
// Enters; the percent and the mark at the results screen; the pupil's leaving. The trainer hands
// each record over the moment it happens, and goes on at once: a receiver keeps what it needs and
// must never wait. By default nobody receives them: the drill stores nothing and talks to no one.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "console/tone_player.h"

namespace trainer {

// An answer submitted with Enter.
struct AnswerRecord {
  int run = 0;                    // the training run, 1.. since the program started
  int exercise = 0;               // 1..24 of the run
  int stage = 0;                  // 1..4, the exercise's own
  std::string answer;             // the typed outputs in the order of the answer cells, '0' and '1'
  std::string expected;           // the exercise's outputs in the same order
  bool right = false;             // answer == expected
  std::int64_t milliseconds = 0;  // from the exercise's finished screen to the Enter
  int earlyEnters = 0;            // Enters on this exercise before every cell was filled
  bool operator==(const AnswerRecord&) const = default;
};

// The results screen of a run.
struct ResultsRecord {
  int run = 0;
  int percent = 0;  // 0..100
  int mark = 0;     // 5..1, 0 for the dunce's title
  bool operator==(const ResultsRecord&) const = default;
};

// The program ends (Esc, "2" at the continue prompt, a closed window, the end of the keys).
struct LeavingRecord {
  int run = 0;  // the run begun last, 1 when the pupil left before the first
  bool operator==(const LeavingRecord&) const = default;
};

using DrillRecord = std::variant<AnswerRecord, ResultsRecord, LeavingRecord>;

// Whoever receives the records. Called on the drill's thread, in the order things happen.
class DrillRecords {
 public:
  virtual ~DrillRecords() = default;
  // Takes one record; must return at once (no waiting for a network or a disk).
  virtual void record(const DrillRecord& record) { (void)record; }

  // The receiver that keeps nothing: the drill's default.
  static DrillRecords& none() {
    static DrillRecords nobody;
    return nobody;
  }
};

// Player ticks in whole milliseconds, to the nearest (a tick is 2048 periods of the timer clock).
constexpr std::int64_t millisecondsOfTicks(std::uint64_t ticks) {
  constexpr std::uint64_t kHz = console::kTimerClockHz;
  return static_cast<std::int64_t>((ticks * console::kTimerPeriodsPerTick * 1000 + kHz / 2) / kHz);
}

}  // namespace trainer
