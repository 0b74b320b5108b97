// Where the 640x480 picture goes on an output (a window, a screen, a page's box) of any size: the
// one rule every windowed back-end follows. Platform-free and pure.
#pragma once

#include <cstdint>

#include "console/screen.h"

namespace windowing {

using console::Area;

// How the picture is scaled.
enum class Scaling : std::uint8_t {
  // As large as the output allows, its shape kept: it fills the output's height or width. At a
  // whole factor each picture pixel is an exact block; at any other scale the picture is enlarged
  // by the next whole factor and area-averaged down, so that an edge is soft by at most one output
  // pixel and every line keeps its share of light.
  fill,
  // The largest whole factor that fits, every picture pixel an exact block; area-averaged down
  // only on an output smaller than the picture.
  wholeFactor,
};

// The picture's place on an output of outputWidth x outputHeight, centred.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  // >= 1: each picture pixel is an exact factor x factor block. 0: the picture is area-averaged
  // into width x height.
  int factor = 0;

  static Placement fit(int outputWidth, int outputHeight, Scaling scaling);
  // The output pixels that show the picture's pixels of `area`.
  Area covering(const Area& area) const;
  // True when the picture lies wholly on an output of width x height.
  bool within(int outputWidth, int outputHeight) const;
  bool operator==(const Placement&) const = default;
};

}  // namespace windowing
