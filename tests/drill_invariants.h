// What must hold whatever keys a pupil types, checked while a whole trainer runs on the headless
// back-end: at most 24 errors in a run, the exercise stream never read past its end, only palette
// colours on the screen, nothing drawn outside the places the screens use, and the answer cells
// of an exercise showing only "0", "1" or "?". Free of the test framework, so that the fuzz target
// checks the same.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "backends/headless/headless_backend.h"
#include "console/font.h"
#include "console/screen.h"
#include "trainer/trainer.h"

// The checks are the fuzzer's harness, not code under test: no coverage feedback from them.
#if defined(__clang__)
#define DRILL_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define DRILL_NO_COVERAGE
#endif

namespace drill {

class InvariantWatch {
 public:
  // Watches at every poll; the picture and the answer cells are checked at every `pictureEvery`th
  // poll and at the end (the picture changes slowly and checking it is the costly part).
  InvariantWatch(headless::HeadlessBackend& backend, const console::Console& console,
                 trainer::Trainer& trainer, int pictureEvery = 1)
      : console_(console), trainer_(trainer), pictureEvery_(pictureEvery) {
    backend.onPoll = [this] { check(); };
  }

  // Call once the program has ended.
  void finish() {
    if (onExerciseScreen()) checkCells();
    checkPicture();
  }
  // The first rule broken, or empty.
  const std::string& violation() const { return violation_; }

 private:
  void fail(const std::string& what) {
    if (violation_.empty()) violation_ = what + " (poll " + std::to_string(polls_) + ")";
  }

  DRILL_NO_COVERAGE void check() {
    ++polls_;
    const trainer::TrainingState& state = trainer_.state();
    if (!(state.errorCount >= 0 && state.errorCount <= 24)) fail("error count out of 0..24");
    if (trainer_.stream().readsPastEnd() != 0) fail("the stream was read past its end");
    if (polls_ % pictureEvery_ != 0) return;
    if (onExerciseScreen()) checkCells();
    checkPicture();
  }

  DRILL_NO_COVERAGE static bool allowedRow(int row) {
    // Header 2, 3, 28; title 9, 11, 17, 18, 22; prompts and results 10, 12, 13, 15; verdict 19,
    // 24; Enter word, hints and prompt 26; warning 27.
    switch (row) {
      case 2:
      case 3:
      case 9:
      case 10:
      case 11:
      case 12:
      case 13:
      case 15:
      case 17:
      case 18:
      case 19:
      case 22:
      case 24:
      case 26:
      case 27:
      case 28:
        return true;
      default:
        return false;
    }
  }

  DRILL_NO_COVERAGE void checkPicture() {
    // Eight pixels at a time: a colour above 15 has a bit of 0xF0 set; a pixel outside the
    // screens' places is any bit at all.
    const console::Image& image = console_.screen().image();
    constexpr std::uint64_t kAbovePalette = 0xF0F0F0F0F0F0F0F0ull;
    for (int y = 0; y < console::kScreenHeight; ++y) {
      const bool rowAllowed = allowedRow(y / console::kCellHeight + 1);
      // The exercise pictures lie in x 189..398 (whole words 184..399), y 120..280.
      const bool pictureRow = y >= 120 && y <= 280;
      for (int x = 0; x < console::kScreenWidth; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, image.data() + y * console::kScreenWidth + x, sizeof word);
        if ((word & kAbovePalette) != 0) return fail("a colour outside the palette");
        const bool inPicture = pictureRow && x >= 184 && x < 400;
        if (word != 0 && !rowAllowed && !inPicture) {
          return fail("a pixel drawn outside the screens' places near " + std::to_string(x) + "," +
                      std::to_string(y));
        }
      }
    }
  }

  // The instruction header's "Esc" in red at row 28 marks an exercise screen.
  DRILL_NO_COVERAGE bool onExerciseScreen() const {
    const console::Screen& screen = console_.screen();
    for (int i = 0; i < 3; ++i) {
      if (!cellIs(screen, i * 8, 27 * 16, "Esc"[i], 4)) return false;
    }
    return true;
  }

  // True when the 8 x `rows` pixels at (x, y) show the font's glyph of `code` in `colour` on 0.
  DRILL_NO_COVERAGE static bool cellIs(const console::Screen& screen, int x, int y, char code,
                                       int colour, int rows = 16) {
    const console::Glyph& glyph = console::kFont[static_cast<unsigned char>(code)];
    for (int dy = 0; dy < rows; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        const bool lit = (glyph.rows[dy] >> (7 - dx)) & 1;
        const int actual = screen.image()[(y + dy) * console::kScreenWidth + x + dx];
        if (actual != (lit ? colour : 0)) return false;
      }
    }
    return true;
  }

  DRILL_NO_COVERAGE void checkCells() {
    // The glyph origins of the layout's cells; the frame's bottom edge lies on the glyph's last
    // row, so that row is left out.
    struct Origin {
      int x, y;
    };
    static constexpr Origin kSingle[] = {{344, 168}};
    static constexpr Origin kSeveral[] = {{283, 129}, {283, 230}, {384, 179}};
    const std::size_t cursor = trainer_.stream().cursor();
    int exercise = 0;
    for (int i = 1; i <= 24; ++i) {
      if (cursor == trainer::ExerciseStream::recordEnd(i)) exercise = i;
    }
    if (exercise == 0) return fail("an exercise screen with the stream between two records");
    const Origin* cells = exercise <= 12 ? kSingle : kSeveral;
    const int count = exercise <= 12 ? 1 : exercise <= 18 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      // The chain's second cell is the tree's third.
      const Origin& at = (exercise > 12 && exercise <= 18 && i == 1) ? cells[2] : cells[i];
      const console::Screen& screen = console_.screen();
      if (!cellIs(screen, at.x, at.y, '0', 14, 15) && !cellIs(screen, at.x, at.y, '1', 14, 15) &&
          !cellIs(screen, at.x, at.y, '?', 14, 15)) {
        return fail("answer cell " + std::to_string(i + 1) + " of exercise " +
                    std::to_string(exercise) + " shows something other than 0, 1 or ?");
      }
    }
  }

  const console::Console& console_;
  trainer::Trainer& trainer_;
  int pictureEvery_;
  long polls_ = 0;
  std::string violation_;
};

}  // namespace drill
