// The program entry: opens the real display, keyboard and sound, and hands control to the trainer.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/command_line.h"
#include "app/settings.h"
#if TRAINER_CLASS_CLIENT
#include "app/class_address.h"
#include "app/class_sender.h"
#include "app/http_class_transport.h"
#include "app/pupil_name.h"
#endif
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

  // A class, when one is named: the pupil's name is settled before anything opens, and the sender's
  // thread starts; without one, nothing is sent and no thread is started.
#if TRAINER_CLASS_CLIENT
  std::unique_ptr<app::ClassSender> sender;
  if (!settings.classAddress.empty()) {
    const std::optional<std::string> pupil = app::pupilName(options.pupil);
    if (!pupil) {
      native::printMessage(
          "the account's name is no pupil's name for the class (1 to 40 letters, digits, spaces, "
          "hyphens and dots); name the pupil with --pupil NAME");
      return 2;
    }
    sender = std::make_unique<app::ClassSender>(
        std::make_unique<app::HttpClassTransport>(*app::parseClassAddress(settings.classAddress)),
        *pupil);
  }
  trainer::DrillRecords& records = sender ? *sender : trainer::DrillRecords::none();
  // At the end, a second at most to send what is left.
  const auto finishClass = [&] {
    if (sender) sender->finish(std::chrono::milliseconds(1000));
  };
#else
  if (!settings.classAddress.empty()) {
    native::printMessage("this build cannot join a class; the drill runs on its own");
  }
  trainer::DrillRecords& records = trainer::DrillRecords::none();
  const auto finishClass = [] {};
#endif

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
  const int exitCode = trainer::RunProgram(*console, &stopMessage, records);
  if (!stopMessage.empty()) native::printMessage(stopMessage);
  finishClass();
  if (backend->soundLeftBehind()) {
    // A thread is stuck in the sound system: end without running anything that might wait for it.
    std::fflush(nullptr);
    std::_Exit(exitCode);
  }
  return exitCode;
}
