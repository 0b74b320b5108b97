// The program's command line: the two conventions every packaged program keeps (--help and
// --version), and the one choice the drill offers, how its picture is scaled.
#pragma once

#include <cstdio>
#include <optional>

namespace app {

// What the command line chose for the drill.
struct ProgramOptions {
  // --whole-factor: the picture scaled by whole factors only (every picture pixel an exact square
  // block, smaller on most screens) instead of filling the screen's height or width.
  bool wholeFactor = false;
};

// Reads the arguments before anything else is opened. With none, or --whole-factor alone, it
// fills `options` and returns nothing: the drill starts. --help or --version alone prints its text
// to `out` and returns exit code 0; any other argument, or more than one, prints one line to
// `errors` and returns exit code 2.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, ProgramOptions& options,
                                     std::FILE* out = stdout, std::FILE* errors = stderr);

}  // namespace app
