// The program entry: opens the real display, keyboard and sound, and hands control to the trainer.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/settings.h"
#include "backends/native/standard_streams.h"
#include "backends/native/stdin_keys.h"
#include "backends/sdl/sdl_backend.h"
#include "console/console.h"
#include "trainer/trainer.h"

int main(int argc, char** argv) {
  // Before any library opens anything: no connection may become standard input or error.
  native::prepareStandardStreams();

  // --help and --version, or a wrong argument: answered before the display is opened.
  app::ProgramOptions options;
  if (const std::optional<int> exitCode = app::HandleCommandLine(argc, argv, options))
    return *exitCode;
  // The settings files, with the command line's choices over them.
  const app::Settings settings = app::LoadSettings(options);

  // Keys come from standard input, byte by byte, when it is a pipe, a socket or a file; from the
  // window when it is a terminal or /dev/null (as a desktop menu starts the program).
  std::unique_ptr<console::KeySource> keys;
  if (native::StdinKeys::carriesKeys(0)) keys = std::make_unique<native::StdinKeys>();

  std::string error;
  std::unique_ptr<sdl::SdlBackend> backend =
      sdl::SdlBackend::create({.fullScreen = settings.fullScreen,
                               .scaling = settings.wholeFactor ? windowing::Scaling::wholeFactor
                                                               : windowing::Scaling::fill},
                              std::move(keys), error);
  if (!backend) {
    native::printMessage(error);
    return 1;
  }
  // On the heap: the console holds the screen image, far too big for a small stack.
  auto console = std::make_unique<console::Console>(*backend);
  std::string stopMessage;
  const int exitCode = trainer::RunProgram(*console, &stopMessage);
  if (!stopMessage.empty()) native::printMessage(stopMessage);
  if (backend->soundLeftBehind()) {
    // A thread is stuck in the sound system: end without running anything that might wait for it.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
