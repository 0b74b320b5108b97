// The program entry: opens the real display, keyboard and sound, and hands control to the trainer.
#include <cstdio>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/sdl_backend.h"
#include "console/stdin_keys.h"
#include "trainer/trainer.h"

int main() {
  std::string error;
  std::unique_ptr<console::SdlBackend> backend = console::SdlBackend::create({}, error);
  if (!backend) {
    std::fprintf(stderr, "logic-trainer: %s\n", error.c_str());
    return 1;
  }
  // Keys come from standard input, byte by byte, when it is a file or a pipe.
  std::unique_ptr<console::StdinKeys> stdinKeys;
  if (console::StdinKeys::stdinIsRedirected()) stdinKeys = std::make_unique<console::StdinKeys>();

  console::Console console(*backend, std::move(stdinKeys));
  std::string stopMessage;
  const int exitCode = trainer::RunProgram(console, &stopMessage);
  if (!stopMessage.empty()) std::fprintf(stderr, "%s\n", stopMessage.c_str());
  return exitCode;
}
