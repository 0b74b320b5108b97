// Soak run: many training runs in one program on the headless back-end, "1" at the continue prompt
// starting each next one. The answers follow a fixed pattern of 25 sets, from no wrong answer to
// all 24 wrong, some with an early Enter or extra Tab presses. Every run's results must equal those
// of the first run with the same answers, and match the score its error count earns; the resident
// memory must stay flat from the tenth run to the last.
//
// Usage: soak [RUNS] (default 1000). Prints one summary line; exit code 0 when every check held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "console/console.h"
#include "console/cp866.h"
#include "console/font.h"
#include "tests/right_answers.h"
#include "trainer/trainer.h"

namespace {

using console::operator""_cp866;

constexpr int kPatternCount = 25;  // 0..24 wrong answers
constexpr long kMemoryMarginKilobytes = 1024;

using trainer::ExerciseStream;

// Whether exercise 1..24 is answered wrongly under a pattern: the pattern's count of wrong
// answers, taken in a fixed order that visits every exercise (7 and 24 share no factor).
bool answeredWrongly(int pattern, int exercise) {
  for (int i = 0; i < pattern; ++i) {
    if ((7 * i + 3) % 24 + 1 == exercise) return true;
  }
  return false;
}

// The keys of one exercise under a pattern: digits with Tab between, one digit flipped when the
// answer is to be wrong; every third pattern has an early Enter in one exercise, every fourth a
// full round of Tab presses after the digits of each multi-output exercise; then Enter and Space.
std::string answerKeys(int pattern, int exercise) {
  std::string digits = drill::kRightDigits[exercise - 1];
  if (answeredWrongly(pattern, exercise)) {
    char& flipped = digits[exercise % digits.size()];
    flipped = flipped == '1' ? '0' : '1';
  }
  std::string keys;
  if (pattern % 3 == 0 && exercise == pattern % 24 + 1) keys += '\r';
  for (std::size_t cell = 0; cell < digits.size(); ++cell) {
    if (cell > 0) keys += '\t';
    keys += digits[cell];
  }
  if (pattern % 4 == 0 && digits.size() > 1) keys += std::string(digits.size(), '\t');
  keys += "\r ";
  return keys;
}

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::uint64_t imageHash(const console::Image& image) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (std::uint8_t pixel : image) {
    hash = (hash ^ pixel) * 1099511628211ull;
  }
  return hash;
}

// True when the CP866 text stands at (row, column) in the colour, glyph for glyph.
bool textShows(const console::Screen& screen, int row, int column, const std::string& text,
               int colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const console::Glyph& glyph = console::kFont[static_cast<std::uint8_t>(text[i])];
    const int left = (column - 1 + static_cast<int>(i)) * 8;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 8; ++x) {
        const bool lit = (glyph.rows[y] >> (7 - x)) & 1;
        const int pixel = screen.image()[((row - 1) * 16 + y) * console::kScreenWidth + left + x];
        if (pixel != (lit ? colour : 0)) return false;
      }
    }
  }
  return true;
}

// A trainer number as text, to six significant digits.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

struct RunResult {
  float percent = 0;
  float errorCount = 0;
  std::string markText;
  std::uint64_t screenHash = 0;
  int bells = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
  if (runs < 10) {
    std::fprintf(stderr, "usage: soak [RUNS of at least 10]\n");
    return 2;
  }
  headless::HeadlessBackend backend;
  console::Console console(backend);
  trainer::Trainer trainer(console);
  const trainer::TrainingState& state = trainer.state();

  enum class Phase { title, exercises, results, continuePrompt };
  Phase phase = Phase::title;
  int run = 0;    // 0-based index of the run in progress
  int shown = 0;  // exercises of this run whose answer has been typed
  std::vector<RunResult> firstOfPattern(kPatternCount);
  std::vector<bool> seen(kPatternCount, false);
  int failures = 0;
  std::string firstFailure;
  long memoryAfterTenth = 0;
  long memoryAtEnd = 0;
  auto fail = [&](const std::string& what) {
    if (failures++ == 0) firstFailure = "run " + std::to_string(run + 1) + ": " + what;
  };

  backend.onPoll = [&] {
    if (backend.keysLeft() > 0) return;
    const int pattern = run % kPatternCount;
    switch (phase) {
      case Phase::title:
        backend.typeEach(" ");
        phase = Phase::exercises;
        return;
      case Phase::exercises:
        if (trainer.stream().cursor() != ExerciseStream::recordEnd(shown + 1)) return;
        ++shown;
        backend.typeEach(answerKeys(pattern, shown));
        if (shown == 24) phase = Phase::results;
        return;
      case Phase::results: {
        RunResult result;
        result.percent = state.percent;
        result.errorCount = state.errorCount;
        result.markText = state.markText;
        result.screenHash = imageHash(console.screen().image());
        for (const auto& event : backend.tones().events()) {
          result.bells += event.kind == console::SoundEvent::Kind::bell;
        }
        // The driver's log of what was heard is the harness's, not the program's memory.
        backend.tones().clearEvents();
        int wrong = 0;
        for (int exercise = 1; exercise <= 24; ++exercise)
          wrong += answeredWrongly(pattern, exercise);
        const int percent = (24 - wrong) * 100 / 24;
        if (result.errorCount != static_cast<float>(wrong) ||
            result.percent != static_cast<float>(percent)) {
          fail("error count " + number(result.errorCount) + " and percent " +
               number(result.percent) + " for " + std::to_string(wrong) + " wrong answers");
        }
        const std::string shownNumber = " " + std::to_string(percent) + " ";
        if (!textShows(console.screen(), 10, 16,
                       std::string("Процент усвоенности материала = "_cp866) + shownNumber + "%",
                       6)) {
          fail("the results screen does not show" + shownNumber + "%");
        }
        if (result.bells != 0) fail(std::to_string(result.bells) + " bells");
        if (!seen[pattern]) {
          seen[pattern] = true;
          firstOfPattern[pattern] = result;
        } else {
          const RunResult& first = firstOfPattern[pattern];
          if (result.percent != first.percent || result.markText != first.markText ||
              result.screenHash != first.screenHash) {
            fail("results differ from the first run with answer pattern " +
                 std::to_string(pattern));
          }
        }
        if (run + 1 == 10) memoryAfterTenth = residentKilobytes();
        if (run + 1 == runs) memoryAtEnd = residentKilobytes();
        backend.typeEach(" ");
        phase = Phase::continuePrompt;
        return;
      }
      case Phase::continuePrompt:
        ++run;
        shown = 0;
        backend.typeEach(run < runs ? "1" : "2");
        phase = Phase::exercises;
        return;
    }
  };

  int exitCode = -1;
  std::string stopMessage;
  try {
    trainer.Run();
  } catch (const console::ProgramEnd& end) {
    console.shutDown();
    exitCode = end.exitCode;
    stopMessage = end.message;
  }
  if (exitCode != 0)
    fail("the program ended with exit code " + std::to_string(exitCode) + " " + stopMessage);
  if (run != runs) fail("the program ended after " + std::to_string(run) + " runs");
  const long growth = memoryAtEnd - memoryAfterTenth;
  if (memoryAfterTenth <= 0 || memoryAtEnd <= 0) fail("VmRSS could not be read");
  if (growth > kMemoryMarginKilobytes) {
    fail("VmRSS grew by " + std::to_string(growth) + " kB from run 10 to run " +
         std::to_string(runs));
  }
  std::printf(
      "soak: %s: %d runs of %d answer patterns, %d failures; VmRSS %ld kB after run 10, %ld kB "
      "after run %d (%+ld kB, margin %ld kB); %.1f virtual s%s%s\n",
      failures == 0 ? "PASS" : "FAIL", run, kPatternCount, failures, memoryAfterTenth, memoryAtEnd,
      runs, growth, kMemoryMarginKilobytes, static_cast<double>(backend.now()) * 2048.0 / 1193180.0,
      failures == 0 ? "" : "; first: ", firstFailure.c_str());
  return failures == 0 ? 0 : 1;
}
