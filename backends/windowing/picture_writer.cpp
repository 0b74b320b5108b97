#include "backends/windowing/picture_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace console {

namespace {

template <int Bytes>
void store(std::uint8_t* at, std::uint32_t value) {
  if constexpr (Bytes == 1) {
    *at = static_cast<std::uint8_t>(value);
  } else if constexpr (Bytes == 2) {
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else if constexpr (Bytes == 3) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
  } else {
    std::memcpy(at, &value, 4);
  }
}

void storeAny(std::uint8_t* at, int bytes, std::uint32_t value) {
  switch (bytes) {
    case 1:
      store<1>(at, value);
      break;
    case 2:
      store<2>(at, value);
      break;
    case 3:
      store<3>(at, value);
      break;
    default:
      store<4>(at, value);
      break;
  }
}

// One row of the area, each picture pixel `factor` window pixels wide, then that window row
// copied down to the other factor - 1 rows.
template <int Bytes>
void enlarge(const Image& image, const Area& area, const MappedPalette& palette,
             const Placement& placement, PixelTarget& target) {
  const int factor = placement.factor;
  const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * factor * Bytes;
  for (int y = area.top; y <= area.bottom; ++y) {
    std::uint8_t* first = target.pixels +
                          static_cast<std::ptrdiff_t>(placement.y + y * factor) * target.pitch +
                          static_cast<std::ptrdiff_t>(placement.x + area.left * factor) * Bytes;
    const std::uint8_t* source = image.data() + static_cast<std::size_t>(y) * kScreenWidth;
    std::uint8_t* at = first;
    for (int x = area.left; x <= area.right; ++x) {
      const std::uint32_t value = palette[source[x] & 15];
      for (int i = 0; i < factor; ++i, at += Bytes) store<Bytes>(at, value);
    }
    for (int i = 1; i < factor; ++i) std::memcpy(first + i * target.pitch, first, rowBytes);
  }
}

// The picture pixels that one window pixel covers along one axis, with the length of each
// overlap. Lengths are in units where a picture pixel is `size` long and a window pixel
// `pictureSize` long (size = window extent, pictureSize = picture extent), so they are whole.
struct Span {
  int first = 0;
  std::vector<int> weights;
};

Span span(int windowPixel, int size, int pictureSize) {
  Span s;
  const long begin = static_cast<long>(windowPixel) * pictureSize;
  const long end = begin + pictureSize;
  s.first = static_cast<int>(begin / size);
  for (int p = s.first; p < pictureSize && static_cast<long>(p) * size < end; ++p) {
    const long from = std::max(begin, static_cast<long>(p) * size);
    const long to = std::min(end, static_cast<long>(p + 1) * size);
    s.weights.push_back(static_cast<int>(to - from));
  }
  return s;
}

}  // namespace

Placement Placement::fit(int windowWidth, int windowHeight) {
  Placement p;
  p.factor = std::max(0, std::min(windowWidth / kScreenWidth, windowHeight / kScreenHeight));
  if (p.factor >= 1) {
    p.width = kScreenWidth * p.factor;
    p.height = kScreenHeight * p.factor;
  } else {
    p.width = std::max(1, std::min(windowWidth, windowHeight * kScreenWidth / kScreenHeight));
    p.height = std::max(1, p.width * kScreenHeight / kScreenWidth);
  }
  p.x = (windowWidth - p.width) / 2;
  p.y = (windowHeight - p.height) / 2;
  return p;
}

Area Placement::covering(const Area& area) const {
  if (area.empty()) return {};
  if (factor >= 1) {
    return {x + area.left * factor, y + area.top * factor, x + (area.right + 1) * factor - 1,
            y + (area.bottom + 1) * factor - 1};
  }
  // Window pixel w covers picture [w * 640 / width, (w + 1) * 640 / width).
  const auto first = [](int p, int size, int pictureSize) {
    return static_cast<int>(static_cast<long>(p) * size / pictureSize);
  };
  const auto last = [](int p, int size, int pictureSize) {
    return static_cast<int>((static_cast<long>(p + 1) * size - 1) / pictureSize);
  };
  return {x + first(area.left, width, kScreenWidth), y + first(area.top, height, kScreenHeight),
          x + last(area.right, width, kScreenWidth), y + last(area.bottom, height, kScreenHeight)};
}

bool Placement::within(const PixelTarget& target) const {
  return target.pixels != nullptr && target.bytesPerPixel >= 1 && target.bytesPerPixel <= 4 &&
         x >= 0 && y >= 0 && width >= 1 && height >= 1 && x + width <= target.width &&
         y + height <= target.height &&
         static_cast<long>(target.width) * target.bytesPerPixel <= target.pitch;
}

bool PictureLayout::follow(const PixelTarget& target) {
  if (placed_ && target == target_) return false;
  target_ = target;
  placement_ = Placement::fit(target.width, target.height);
  placed_ = true;
  return true;
}

void writeEnlarged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target) {
  if (area.empty() || placement.factor < 1 || !placement.within(target)) return;
  switch (target.bytesPerPixel) {
    case 1:
      enlarge<1>(image, area, palette, placement, target);
      break;
    case 2:
      enlarge<2>(image, area, palette, placement, target);
      break;
    case 3:
      enlarge<3>(image, area, palette, placement, target);
      break;
    default:
      enlarge<4>(image, area, palette, placement, target);
      break;
  }
}

void writeShrunk(const Image& image, const Area& area, const Placement& placement,
                 PixelTarget& target, const std::function<std::uint32_t(Rgb)>& pixelOf) {
  const Area window = placement.covering(area);
  if (window.empty() || !placement.within(target)) return;
  std::vector<Span> columns;
  for (int wx = window.left; wx <= window.right; ++wx)
    columns.push_back(span(wx - placement.x, placement.width, kScreenWidth));
  const long total = static_cast<long>(kScreenWidth) * kScreenHeight;  // weight of one pixel
  for (int wy = window.top; wy <= window.bottom; ++wy) {
    const Span row = span(wy - placement.y, placement.height, kScreenHeight);
    std::uint8_t* at = target.pixels + static_cast<std::ptrdiff_t>(wy) * target.pitch +
                       static_cast<std::ptrdiff_t>(window.left) * target.bytesPerPixel;
    for (const Span& column : columns) {
      long red = 0, green = 0, blue = 0;
      for (std::size_t j = 0; j < row.weights.size(); ++j) {
        const std::uint8_t* source =
            image.data() + static_cast<std::size_t>(row.first + static_cast<int>(j)) * kScreenWidth;
        for (std::size_t i = 0; i < column.weights.size(); ++i) {
          const Rgb& c = kPalette[source[column.first + static_cast<int>(i)] & 15];
          const long weight = static_cast<long>(row.weights[j]) * column.weights[i];
          red += c.red * weight;
          green += c.green * weight;
          blue += c.blue * weight;
        }
      }
      const Rgb average{static_cast<std::uint8_t>((red + total / 2) / total),
                        static_cast<std::uint8_t>((green + total / 2) / total),
                        static_cast<std::uint8_t>((blue + total / 2) / total)};
      storeAny(at, target.bytesPerPixel, pixelOf(average));
      at += target.bytesPerPixel;
    }
  }
}

}  // namespace console
