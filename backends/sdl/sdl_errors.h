// SDL's error text as one line. The guard that keeps the libraries' own complaints off standard
// error while SDL probes its drivers is QuietStandardError (the back-end writes its one line of
// reason itself).
#pragma once

#include <string>

#include "backends/native/standard_streams.h"  // QuietStandardError

namespace sdl {

std::string sdlError();

}  // namespace sdl
