// SDL's error text as one line, and the line of a lost display.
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

std::string lostDisplayLine(const char* name) {
  return std::string("the connection to the display") +
         (name != nullptr && *name != '\0' ? std::string(" ") + name : std::string()) + " was lost";
}

}  // namespace sdl
