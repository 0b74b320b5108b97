// The program's command line: the two conventions every packaged program keeps (--help and
// --version), and the one choice the drill offers, how its picture is scaled.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace app {

// What the command line chose for the drill; nothing where it left the choice to the settings
// files. Of two opposite options the later counts.
struct ProgramOptions {
  // --whole-factor: the picture scaled by whole factors only (every picture pixel an exact square
  // block, smaller on most screens); --fill: filling the screen's height or width.
  std::optional<bool> wholeFactor;
  // --full-screen or --window: how the drill starts (Alt+Enter still toggles).
  std::optional<bool> fullScreen;
  // --class URL: the class server to send the drill's records to (http://HOST[:PORT]/).
  std::optional<std::string> classAddress;
  // --pupil NAME: the name to join the class with, instead of the account's.
  std::optional<std::string> pupil;
};

// Reads the arguments before anything else is opened, in any order. An argument it does not know,
// an address that is not http://HOST[:PORT][/] or a pupil's name the class server would refuse
// prints one line to `errors` and returns exit code 2. Otherwise -h or --help anywhere prints the
// usage to `out`, or else --version anywhere the version, and returns exit code 0. Otherwise it
// fills `options` and returns nothing: the drill starts.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, ProgramOptions& options,
                                     std::FILE* out = stdout, std::FILE* errors = stderr);

}  // namespace app
