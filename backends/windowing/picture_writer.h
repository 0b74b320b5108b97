// Writing the 16-colour picture into a window's pixels, in any pixel size: a palette lookup of
// the changed rectangle only, enlarged by a whole factor, or shrunk by area averaging for a
// display smaller than the picture (every source pixel adds to the pixel it falls in, so lines
// one pixel wide stay visible, dimmed, instead of being dropped). Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "console/screen.h"

namespace console {

// A window's pixels: rows of `pitch` bytes, each pixel `bytesPerPixel` (1 to 4) bytes, stored
// least significant byte first.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int bytesPerPixel = 4;
  int width = 0;
  int height = 0;
  bool operator==(const PixelTarget&) const = default;
};

// Where the picture goes in a window of width x height: scaled by the largest whole factor that
// fits (factor 0 when even 1 does not: then shrunk to fit, keeping its shape), centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  int factor = 0;
  static Placement fit(int windowWidth, int windowHeight);
  // The window pixels that show the picture's pixels of `area`.
  Area covering(const Area& area) const;
  // True when the placed picture lies wholly within the target's pixels.
  bool within(const PixelTarget& target) const;
};

// Where the picture lies in a window's pixels, placed anew whenever the pixels change their
// shape: a window system may hand back the same buffer at a new size or pitch, so the buffer's
// address alone does not tell.
class PictureLayout {
 public:
  // Follows `target`; true when the picture was placed anew (the whole window must be drawn).
  bool follow(const PixelTarget& target);
  const Placement& placement() const { return placement_; }

 private:
  PixelTarget target_{};
  Placement placement_{};
  bool placed_ = false;
};

// The palette in the window's pixel values.
using MappedPalette = std::array<std::uint32_t, 16>;

// Both writers write nothing at all when the placement does not lie within the target.

// Writes `area` of the picture at a whole factor >= 1.
void writeEnlarged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target);

// Recomputes every window pixel that shows a part of `area`, each the average colour of the
// picture pixels it covers, weighted by the part of each it covers. `pixelOf` turns a colour into
// the window's pixel value.
void writeShrunk(const Image& image, const Area& area, const Placement& placement,
                 PixelTarget& target, const std::function<std::uint32_t(Rgb)>& pixelOf);

}  // namespace console
