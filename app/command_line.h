// The program's command line: the two conventions every packaged program keeps (--help and
// --version); the drill itself takes no arguments.
#pragma once

#include <cstdio>
#include <optional>

namespace app {

// Reads the arguments before anything else is opened. With none it returns nothing and the drill
// starts. --help or --version alone prints its text to `out` and returns exit code 0; any other
// argument, or more than one, prints one line to `errors` and returns exit code 2.
std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out = stdout,
                                     std::FILE* errors = stderr);

}  // namespace app
