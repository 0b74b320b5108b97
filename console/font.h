// The console's 8x16 font: one glyph per CP866 code, embedded in the program at build time.
#pragma once

#include <array>
#include <cstdint>

namespace console {

// Sixteen rows of eight pixels, the top row first; bit 7 is the leftmost pixel.
struct Glyph {
  std::array<std::uint8_t, 16> rows;
};

extern const std::array<Glyph, 256> kFont;

}  // namespace console
