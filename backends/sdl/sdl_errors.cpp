// SDL's error text as one line.
#include "backends/sdl/sdl_errors.h"

#include <SDL.h>

#include <algorithm>

namespace sdl {

std::string sdlError() {
  std::string text = SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (text.empty()) text = "unknown error";
  return text;
}

}  // namespace sdl
