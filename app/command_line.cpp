// The command line: --help, --version, and the answer to a wrong argument.
#include "app/command_line.h"

#include <string_view>

namespace app {

namespace {

constexpr const char* kUsage =
    "Usage: logic-trainer [--whole-factor | --help | --version]\n"
    "\n"
    "A drill on logic elements for school pupils: 24 exercises on the OR, AND and XOR\n"
    "elements, scored with a school mark. With no argument it starts full-screen, its\n"
    "picture filling the screen's height or width (Alt+Enter toggles a window); when\n"
    "standard input is a file or a pipe, the keys are read from it.\n"
    "\n"
    "  --whole-factor  scale the picture by whole factors only: every pixel an exact\n"
    "                  square block, the picture smaller on most screens\n"
    "  --help          print this text and exit\n"
    "  --version       print the version and exit\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, ProgramOptions& options,
                                     std::FILE* out, std::FILE* errors) {
  if (argc <= 1) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argc == 2 && argument == "--whole-factor") {
    options.wholeFactor = true;
    return std::nullopt;
  }
  if (argc == 2 && argument == "--help") {
    std::fputs(kUsage, out);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::fprintf(out, "logic-trainer %s\n", TRAINER_VERSION);
    return 0;
  }
  if (argument == "--help" || argument == "--version" || argument == "--whole-factor") {
    std::fprintf(errors, "logic-trainer: %s takes no further argument (try --help)\n", argv[1]);
  } else {
    std::fprintf(errors, "logic-trainer: unknown argument '%s' (try --help)\n", argv[1]);
  }
  return 2;
}

}  // namespace app
