// A whole trainer on the headless back-end, with helpers that read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backends/headless/headless_backend.h"
#include "console/console.h"
#include "console/font.h"
#include "trainer/trainer.h"

namespace drill {

struct Drill {
  console::HeadlessBackend backend;
  console::Console console{backend};
  trainer::Trainer trainer{console};
  std::string stopMessage;

  // Runs the program until it ends; returns the exit code.
  int run() {
    try {
      trainer.Run();
    } catch (const console::ProgramEnd& end) {
      console.shutDown();
      stopMessage = end.message;
      return end.exitCode;
    }
  }
  const console::Screen& screen() const { return console.screen(); }
  // Types keys, each once the program has taken the one before.
  void type(std::string_view keys) {
    for (char key : keys) backend.type(std::string(1, key));
  }
  // Space on the title, then right answers and Space for every exercise before `exercise`.
  void playTo(int exercise);
  int bells() const {
    int count = 0;
    for (const auto& event : backend.tones().events()) {
      count += event.kind == console::SoundEvent::Kind::bell;
    }
    return count;
  }
};

inline int pixel(const console::Screen& screen, int x, int y) {
  return screen.image()[y * console::kScreenWidth + x];
}

// True when text cell (row, column) shows exactly the font's glyph of `code` in `colour`.
inline bool cellShows(const console::Screen& screen, int row, int column, std::uint8_t code,
                      int colour) {
  const console::Glyph& glyph = console::kFont[code];
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool lit = (glyph.rows[y] >> (7 - x)) & 1;
      if (pixel(screen, (column - 1) * 8 + x, (row - 1) * 16 + y) != (lit ? colour : 0))
        return false;
    }
  }
  return true;
}

// True when the CP866 text stands at (row, column) in one colour.
inline bool textShows(const console::Screen& screen, int row, int column, std::string_view text,
                      int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!cellShows(screen, row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]),
                   colour)) {
      return false;
    }
  }
  return true;
}

// True when every pixel of text row `row` is colour 0.
inline bool rowBlank(const console::Screen& screen, int row) {
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = 0; x < console::kScreenWidth; ++x) {
      if (pixel(screen, x, y) != 0) return false;
    }
  }
  return true;
}

using trainer::ExerciseStream;
constexpr std::size_t recordEnd(int exercise) {
  return ExerciseStream::recordEnd(exercise);
}

// The right answer keys of every exercise, as a pupil types them: digits (with Tab between the
// cells of stages 3 and 4), then Enter.
inline const char* kRightAnswers[24] = {
    "0\r",       "0\r",       "1\r",       "1\r",       "0\r",       "1\r",        // stage 1
    "0\r",       "1\r",       "0\r",       "0\r",       "1\r",       "1\r",        // stage 2
    "1\t1\r",    "0\t1\r",    "0\t1\r",    "0\t1\r",    "1\t0\r",    "1\t0\r",     // stage 3
    "1\t0\t0\r", "1\t0\t1\r", "1\t0\t1\r", "0\t0\t1\r", "0\t0\t1\r", "1\t1\t0\r",  // stage 4
};

// The same answer with one digit flipped, which makes it wrong.
inline std::string wrongAnswer(int exercise) {
  std::string keys = kRightAnswers[exercise - 1];
  keys[0] = keys[0] == '1' ? '0' : '1';
  return keys;
}

inline void Drill::playTo(int exercise) {
  type(" ");
  for (int i = 1; i < exercise; ++i) {
    type(kRightAnswers[i - 1]);
    type(" ");
  }
}

}  // namespace drill
