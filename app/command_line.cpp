// The command line: --help, --version, and the answer to a wrong argument.
#include "app/command_line.h"

#include <string_view>

#include "app/class_address.h"
#include "class/request_checks.h"

namespace app {

namespace {

// Reads the arguments in one pass into a copy of the caller's options and decides only afterwards
// whether the drill starts. A wrong argument ends the pass at once with 2, help or version gives
// 0, and an empty result means that the copy was stored and the program goes on. The address and
// the name are checked here but kept as text. The usage text is written by hand, so a new option
// needs both a branch in the loop and a line here.
constexpr const char* kUsage =
    "Usage: logic-trainer [--whole-factor | --fill] [--window | --full-screen]\n"
    "                     [--class URL [--pupil NAME]] [-h | --help] [--version]\n"
    "\n"
    "A drill on logic elements for school pupils: 24 exercises on the OR, AND and XOR\n"
    "elements, scored with a school mark. With no argument it starts full-screen, its\n"
    "picture filling the screen's height or width (Alt+Enter toggles a window). The keys\n"
    "come from the window; when standard input is a pipe, a FIFO, a socket or a regular\n"
    "file, they are read from it byte by byte instead, and its end ends the program (a\n"
    "terminal or /dev/null, as a desktop menu gives, leaves the keys to the window).\n"
    "\n"
    "  --whole-factor  scale the picture by whole factors only: every pixel an exact\n"
    "                  square block, the picture smaller on most screens\n"
    "  --fill          fill the screen's height or width (the default)\n"
    "  --window        start in a window\n"
    "  --full-screen   start full-screen (the default)\n"
    "  --class URL     join the class server at URL (http://HOST[:PORT]/): send it\n"
    "                  every answer, the results and the leaving as they happen\n"
    "  --pupil NAME    the pupil's name in the class (else the account's full name,\n"
    "                  else the login name): 1 to 40 letters, digits, spaces, hyphens\n"
    "                  and dots\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "The settings files /etc/logic-trainer.conf and then ~/.config/logic-trainer.conf\n"
    "(in XDG_CONFIG_HOME when that is set) may choose the look, the screen and the class\n"
    "too; the options override them (man logic-trainer tells their keys). Without a\n"
    "class the drill stores nothing and talks to no one.\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, ProgramOptions& options,
                                     std::FILE* out, std::FILE* errors) {
  // Every argument is read before any is acted on, in any order: a wrong one anywhere is
  // refused, and --help or --version anywhere answers instead of starting the drill.
  bool help = false;
  bool version = false;
  // A copy, so that the caller's options stay as they were on every path that returns an exit
  // code; a field that no argument names keeps the caller's value.
  ProgramOptions chosen = options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--whole-factor" || argument == "--fill") {
      // One assignment serves both options: --fill stores false, which differs from the empty
      // value that leaves the choice to the settings files. A later opposite option overwrites it.
      chosen.wholeFactor = argument == "--whole-factor";
    } else if (argument == "--window" || argument == "--full-screen") {
      chosen.fullScreen = argument == "--full-screen";
    } else if (argument == "--class" || argument == "--pupil") {
      // The value is whatever argument comes next, even one that looks like an option: in "--class
      // --help" the address check gets "--help" and refuses it.
      if (i + 1 == argc) {
        std::fprintf(errors, "logic-trainer: %s needs a value (try --help)\n", argv[i]);
        return 2;
      }
      // Stepping i here keeps the loop from reading the value as an option, and makes argv[i] the
      // value in the messages below.
      const std::string_view value = argv[++i];
      if (argument == "--class") {
        // The parsed result is thrown away; parsing the kept text again later gives the same
        // answer.
        if (!parseClassAddress(value)) {
          std::fprintf(errors, "logic-trainer: --class takes http://HOST[:PORT]/, not '%s'\n",
                       argv[i]);
          return 2;
        }
        chosen.classAddress = std::string(value);
      } else {
        if (!class_server::isValidName(value)) {
          std::fprintf(errors,
                       "logic-trainer: --pupil takes a name of 1 to 40 letters, digits, spaces, "
                       "hyphens and dots, not '%s'\n",
                       argv[i]);
          return 2;
        }
        chosen.pupil = std::string(value);
      }
    } else {
      // Options are compared whole, so "--class=URL" in one argument ends up here too, as does an
      // empty argument.
      std::fprintf(errors, "logic-trainer: unknown argument '%s' (try --help)\n", argv[i]);
      return 2;
    }
  }
  // Tested after the loop, so "--help --bogus" is still an error, and before the version, so that
  // both together print only the usage.
  if (help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (version) {
    std::fprintf(out, "logic-trainer %s\n", TRAINER_VERSION);
    return 0;
  }
  options = chosen;
  return std::nullopt;
}

}  // namespace app
