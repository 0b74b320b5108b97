// The pupils' address as a QR code, for tablets and phones: in the terminal and as an SVG picture.
#pragma once

#include <string>

namespace class_server {

// The QR code of `text` as lines of text, two rows of modules per line in half blocks, with its
// quiet zone. With `colours`, ANSI colours make it dark on light whatever the terminal's colours;
// without, light modules are blocks and dark ones spaces (for a dark terminal). Empty on failure.
std::string qrText(const std::string& text, bool colours);

// The same code as an SVG picture, one unit per module, dark on white.
std::string qrSvg(const std::string& text);

}  // namespace class_server
