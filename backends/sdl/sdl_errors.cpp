#include "backends/sdl/sdl_errors.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace console {

std::string sdlError() {
  std::string text = SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (text.empty()) text = "unknown error";
  return text;
}

QuietStandardError::QuietStandardError() {
  std::fflush(stderr);
  saved_ = dup(2);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && nothing >= 0) dup2(nothing, 2);
  if (nothing >= 0) close(nothing);
}

QuietStandardError::~QuietStandardError() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
}

}  // namespace console
