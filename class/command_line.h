// The class server's command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace class_server {

inline constexpr int kDefaultPort = 8080;

struct ServerOptions {
  int port = kDefaultPort;
  bool portGiven = false;  // --port was given: a taken port is then an error, not a move
  std::string dataFolder;  // --data; empty: the user's data folder
  std::string listenAddress = "0.0.0.0";  // --listen: an IPv4 address of this machine
  std::string pageFolder;                 // --page; empty: the page installed beside the program
};

// Reads the arguments. A wrong one prints one line to `errors` and returns exit code 2; --help
// prints the usage to `out` and --version the version, and return 0. Otherwise fills `options`.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, ServerOptions& options,
                                     std::FILE* out = stdout, std::FILE* errors = stderr);

// The user's data folder for the records: $XDG_DATA_HOME/logic-trainer, or else
// $HOME/.local/share/logic-trainer.
std::string defaultDataFolder();

}  // namespace class_server
