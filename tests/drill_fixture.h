// A whole trainer on the headless back-end, with helpers that read the screen back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "backends/headless/headless_backend.h"
#include "console/console.h"
#include "console/font.h"
#include "right_answers.h"
#include "screen_test_helpers.h"
#include "trainer/trainer.h"

namespace drill {

struct Drill {
  headless::HeadlessBackend backend;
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

using console::testing::cellShows;
using console::testing::pixelAt;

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
      if (pixelAt(screen, x, y) != 0) return false;
    }
  }
  return true;
}

using trainer::ExerciseStream;
constexpr std::size_t recordEnd(int exercise) {
  return ExerciseStream::recordEnd(exercise);
}

// The same answer with one digit flipped, which makes it wrong.
inline std::string wrongAnswer(int exercise) {
  std::string keys = rightAnswerKeys(exercise);
  keys[0] = keys[0] == '1' ? '0' : '1';
  return keys;
}

inline void Drill::playTo(int exercise) {
  type(" ");
  for (int i = 1; i < exercise; ++i) {
    type(rightAnswerKeys(i));
    type(" ");
  }
}

}  // namespace drill
