// The program entry: opens the real display, keyboard and sound, and hands control to the trainer.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "backends/native/stdin_keys.h"
#include "backends/sdl/sdl_backend.h"
#include "console/console.h"
#include "trainer/trainer.h"

int main(int argc, char** argv) {
  // --help and --version, or a wrong argument: answered before the display is opened.
  if (const std::optional<int> exitCode = app::HandleCommandLine(argc, argv)) return *exitCode;

  // Keys come from standard input, byte by byte, when it is a file or a pipe.
  std::unique_ptr<console::KeySource> keys;
  if (console::StdinKeys::stdinIsRedirected()) keys = std::make_unique<console::StdinKeys>();

  std::string error;
  std::unique_ptr<console::SdlBackend> backend =
      console::SdlBackend::create({}, std::move(keys), error);
  if (!backend) {
    std::fprintf(stderr, "logic-trainer: %s\n", error.c_str());
    return 1;
  }
  console::Console console(*backend);
  std::string stopMessage;
  const int exitCode = trainer::RunProgram(console, &stopMessage);
  if (!stopMessage.empty()) std::fprintf(stderr, "logic-trainer: %s\n", stopMessage.c_str());
  return exitCode;
}
