// SDL's error text as one line, and the line that says the connection to the display was lost. The
// guard that keeps the libraries' own complaints off standard error while SDL probes its drivers is
// QuietStandardError (the back-end writes its one line of reason itself).
#pragma once

#include <string>

#include "backends/native/standard_streams.h"  // QuietStandardError

namespace sdl {

std::string sdlError();
// "the connection to the display NAME was lost" (the name left out when there is none).
std::string lostDisplayLine(const char* name);

}  // namespace sdl
