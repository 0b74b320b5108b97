// The class server's command line: its options, --help and --version.
#include "class/command_line.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace class_server {

namespace {

// The default port is written out here by hand, so a change to kDefaultPort needs the same change
// in this text.
constexpr const char* kUsage =
    "Usage: logic-trainer-class [--port N] [--data DIR] [--listen ADDRESS] [--page DIR]\n"
    "Serves the logic elements drill to a class on the school's network and shows the teacher\n"
    "every pupil's answers live.\n"
    "\n"
    "  --port N          the port to serve on (default 8080; when it is taken, a free one)\n"
    "  --data DIR        the folder of the records database (default: the user's data folder,\n"
    "                    $XDG_DATA_HOME/logic-trainer or ~/.local/share/logic-trainer)\n"
    "  --listen ADDRESS  the one local address to serve on (default: all of them)\n"
    "  --page DIR        the drill's page files (default: the ones installed beside it)\n"
    "  -h, --help        show this and leave\n"
    "  --version         show the version and leave\n"
    "\n"
    "It prints the pupils' address (also as a QR code) and the teacher's, whose key opens the\n"
    "teacher's page. Ctrl+C ends the lesson; the records stay in the data folder.\n";

}  // namespace

std::string defaultDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // The XDG rules count only absolute paths as valid, so a relative or empty value falls through
  // to HOME.
  if (dataHome && *dataHome == '/') return std::string(dataHome) + "/logic-trainer";
  const char* home = std::getenv("HOME");
  // With HOME unset or empty the result is ./.local/share/logic-trainer, relative to the working
  // directory.
  return std::string(home && *home ? home : ".") + "/.local/share/logic-trainer";
}

// Options are written as they are read: a repeated one keeps its last value, and after a return of
// 2 the earlier ones stay changed. An empty result tells the caller to carry on.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, ServerOptions& options,
                                     std::FILE* out, std::FILE* errors) {
  // Both are only noted in the loop and answered after it, so a wrong argument after --help still
  // returns 2.
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Takes the next argument and steps i past it, even if it looks like an option: "--data
    // --help" names a folder "--help". On a missing or empty value i stays put, so argv[i] still
    // names the option for the error line.
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc || *argv[i + 1] == '\0') return false;
      into = argv[++i];
      return true;
    };
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--port") {
      std::string text;
      int port = -1;
      if (value(text)) std::from_chars(text.data(), text.data() + text.size(), port);
      // Text that is no number leaves port at -1. Comparing the number written back with the text
      // refuses leftovers and odd spellings: "80x" parses as 80 but "80" differs from "80x", and
      // "080" fails likewise.
      if (port < 0 || port > 65535 || std::to_string(port) != text) {
        std::fprintf(errors, "logic-trainer-class: --port needs a port number, 0 to 65535\n");
        return 2;
      }
      options.port = port;
      options.portGiven = true;
    } else if (argument == "--data" || argument == "--listen" || argument == "--page") {
      std::string& into = argument == "--data"     ? options.dataFolder
                          : argument == "--listen" ? options.listenAddress
                                                   : options.pageFolder;
      if (!value(into)) {
        std::fprintf(errors, "logic-trainer-class: %s needs a value\n", argv[i]);
        return 2;
      }
      in_addr parsed{};
      // The parsed form is dropped, as only the check matters; host names and IPv6 addresses fail
      // it.
      if (argument == "--listen" && inet_pton(AF_INET, into.c_str(), &parsed) != 1) {
        std::fprintf(errors, "logic-trainer-class: --listen needs an IPv4 address, such as %s\n",
                     "192.168.1.10 or 0.0.0.0");
        return 2;
      }
    } else {
      std::fprintf(errors,
                   "logic-trainer-class: unknown argument '%s' (--help lists the options)\n",
                   argv[i]);
      return 2;
    }
  }
  if (help) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (version) {
    std::fprintf(out, "logic-trainer-class %s\n", TRAINER_VERSION);
    return 0;
  }
  // Looked up only once all arguments have passed, and only if no folder is set.
  if (options.dataFolder.empty()) options.dataFolder = defaultDataFolder();
  return std::nullopt;
}

}  // namespace class_server
