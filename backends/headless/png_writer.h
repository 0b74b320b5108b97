// Pictures of the screen: the image through the palette as a 640x480 PNG file.
#pragma once

#include <string>

#include "console/screen.h"

namespace headless {

using console::Screen;

// Writes the screen's image through the palette as a 640x480 PNG; false on failure.
bool writePng(const Screen& screen, const std::string& path);

}  // namespace headless
