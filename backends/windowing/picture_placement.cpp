#include "backends/windowing/picture_placement.h"

#include <algorithm>

namespace windowing {

using console::kScreenHeight;
using console::kScreenWidth;

namespace {

// Whole factor, or the picture shrunk into the output, its shape kept.
Placement wholeFactorFit(int outputWidth, int outputHeight) {
  Placement p;
  p.factor = std::max(0, std::min(outputWidth / kScreenWidth, outputHeight / kScreenHeight));
  if (p.factor >= 1) {
    p.width = kScreenWidth * p.factor;
    p.height = kScreenHeight * p.factor;
  } else {
    p.width = std::max(1, std::min(outputWidth, outputHeight * kScreenWidth / kScreenHeight));
    p.height = std::max(1, p.width * kScreenHeight / kScreenWidth);
  }
  return p;
}

// The whole height or the whole width of the output, the other side rounded to the nearest pixel.
Placement fillingFit(int outputWidth, int outputHeight) {
  Placement p;
  const long byWidth = static_cast<long>(outputWidth) * kScreenHeight;
  const long byHeight = static_cast<long>(outputHeight) * kScreenWidth;
  if (byWidth <= byHeight) {
    p.width = outputWidth;
    p.height = static_cast<int>((byWidth + kScreenWidth / 2) / kScreenWidth);
  } else {
    p.height = outputHeight;
    p.width = static_cast<int>((byHeight + kScreenHeight / 2) / kScreenHeight);
  }
  p.width = std::clamp(p.width, 1, std::max(1, outputWidth));
  p.height = std::clamp(p.height, 1, std::max(1, outputHeight));
  const bool whole =
      p.width % kScreenWidth == 0 && p.height == p.width / kScreenWidth * kScreenHeight;
  p.factor = whole ? p.width / kScreenWidth : 0;
  return p;
}

}  // namespace

Placement Placement::fit(int outputWidth, int outputHeight, Scaling scaling) {
  Placement p = scaling == Scaling::fill ? fillingFit(outputWidth, outputHeight)
                                         : wholeFactorFit(outputWidth, outputHeight);
  p.x = (outputWidth - p.width) / 2;
  p.y = (outputHeight - p.height) / 2;
  return p;
}

Area Placement::covering(const Area& area) const {
  if (area.empty()) return {};
  if (factor >= 1) {
    return {x + area.left * factor, y + area.top * factor, x + (area.right + 1) * factor - 1,
            y + (area.bottom + 1) * factor - 1};
  }
  // Output pixel w covers picture [w * 640 / width, (w + 1) * 640 / width): picture pixel p shows
  // in the output pixels from p * width / 640 to the one that holds ((p + 1) * width / 640).
  const auto first = [](int p, int size, int pictureSize) {
    return static_cast<int>(static_cast<long>(p) * size / pictureSize);
  };
  const auto last = [](int p, int size, int pictureSize) {
    return static_cast<int>((static_cast<long>(p + 1) * size - 1) / pictureSize);
  };
  return {x + first(area.left, width, kScreenWidth), y + first(area.top, height, kScreenHeight),
          x + last(area.right, width, kScreenWidth), y + last(area.bottom, height, kScreenHeight)};
}

bool Placement::within(int outputWidth, int outputHeight) const {
  return x >= 0 && y >= 0 && width >= 1 && height >= 1 && x + width <= outputWidth &&
         y + height <= outputHeight;
}

}  // namespace windowing
