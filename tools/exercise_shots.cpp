// Writes a PNG of every screen of one training run, made by the trainer on the headless back-end:
// the title, the 24 exercise screens as the set-up leaves them, the results and the continue
// prompt. A scripted pupil answers every exercise correctly.
//
// Usage: exercise-shots OUTPUT_DIRECTORY
#include <cstdio>
#include <string>

#include "backends/headless/headless_backend.h"
#include "backends/headless/png_writer.h"
#include "console/console.h"
#include "trainer/trainer.h"

using trainer::ExerciseStream;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: exercise-shots OUTPUT_DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  headless::HeadlessBackend backend;
  console::Console console(backend);
  trainer::Trainer trainer(console);
  const trainer::TrainingState& state = trainer.state();
  int failures = 0;
  auto shoot = [&](const std::string& name) {
    const std::string path = directory + "/" + name + ".png";
    if (!headless::writePng(console.screen(), path)) {
      std::fprintf(stderr, "exercise-shots: cannot write %s\n", path.c_str());
      ++failures;
    }
  };

  int shown = 0;  // exercises photographed so far
  bool titleShot = false, resultsShot = false, promptShot = false;
  backend.onPoll = [&] {
    if (backend.keysLeft() > 0) return;
    const std::size_t cursor = trainer.stream().cursor();
    if (!titleShot) {
      titleShot = true;
      shoot("title");
      backend.type(" ");
    } else if (shown < 24 && cursor == ExerciseStream::recordEnd(shown + 1)) {
      ++shown;
      char name[32];
      std::snprintf(name, sizeof name, "exercise-%02d", shown);
      shoot(name);
      // Answer right: the expected output of every element, Tab between cells, then Enter and
      // Space.
      if (shown <= 12) {
        backend.type(state.expectedOutput == 1 ? "1" : "0");
      } else {
        const int cells = shown <= 18 ? 2 : 3;
        for (int cell = 0; cell < cells; ++cell) {
          if (cell > 0) backend.type("\t");
          backend.type(state.expectedOutputs[cell] == 1 ? "1" : "0");
        }
      }
      backend.type("\r");
      backend.type(" ");
    } else if (shown == 24 && !resultsShot) {
      resultsShot = true;
      shoot("results");
      backend.type(" ");
    } else if (resultsShot && !promptShot) {
      promptShot = true;
      shoot("continue");
      backend.type("2");
    }
  };
  try {
    trainer.Run();
  } catch (const console::ProgramEnd& end) {
    if (end.exitCode != 0) {
      std::fprintf(stderr, "exercise-shots: %s\n", end.message.c_str());
      return 1;
    }
  }
  if (shown != 24 || !promptShot) {
    std::fprintf(stderr, "exercise-shots: the run ended early, after %d exercises\n", shown);
    return 1;
  }
  std::printf("wrote title, exercise-01..24, results and continue PNGs to %s\n", directory.c_str());
  return failures == 0 ? 0 : 1;
}
