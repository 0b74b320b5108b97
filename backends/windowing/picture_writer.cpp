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

bool placedWithin(const Placement& placement, const PixelTarget& target) {
  return target.pixels != nullptr && target.bytesPerPixel >= 1 && target.bytesPerPixel <= 4 &&
         placement.within(target.width, target.height) &&
         static_cast<long>(target.width) * target.bytesPerPixel <= target.pitch;
}

bool PictureLayout::follow(const PixelTarget& target) {
  if (placed_ && target == target_) return false;
  target_ = target;
  placement_ = Placement::fit(target.width, target.height, scaling_);
  placed_ = true;
  return true;
}

void writeEnlarged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target) {
  if (area.empty() || placement.factor < 1 || !placedWithin(placement, target)) return;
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

void writeAveraged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target,
                   const std::function<std::uint32_t(Rgb)>& pixelOf) {
  const Area window = placement.covering(area);
  if (window.empty() || !placedWithin(placement, target)) return;
  std::vector<Span> columns;
  columns.reserve(static_cast<std::size_t>(window.width()));
  for (int wx = window.left; wx <= window.right; ++wx)
    columns.push_back(span(wx - placement.x, placement.width, kScreenWidth));
  const long total = static_cast<long>(kScreenWidth) * kScreenHeight;  // weight of one pixel
  const std::size_t rowBytes = static_cast<std::size_t>(window.width()) * target.bytesPerPixel;
  Span previous{-1, {}};
  const std::uint8_t* previousRow = nullptr;
  Rgb lastAverage{0, 0, 0};
  std::uint32_t lastValue = pixelOf(lastAverage);
  for (int wy = window.top; wy <= window.bottom; ++wy) {
    const Span row = span(wy - placement.y, placement.height, kScreenHeight);
    std::uint8_t* at = target.pixels + static_cast<std::ptrdiff_t>(wy) * target.pitch +
                       static_cast<std::ptrdiff_t>(window.left) * target.bytesPerPixel;
    // A window row that covers the same picture rows by the same parts as the one above it is
    // the same row.
    if (previousRow != nullptr && row.first == previous.first && row.weights == previous.weights) {
      std::memcpy(at, previousRow, rowBytes);
      previousRow = at;
      continue;
    }
    previous = row;
    previousRow = at;
    for (const Span& column : columns) {
      const std::uint8_t* top =
          image.data() + static_cast<std::size_t>(row.first) * kScreenWidth + column.first;
      const std::uint8_t colour = top[0] & 15;
      bool single = true;
      for (std::size_t j = 0; j < row.weights.size() && single; ++j) {
        for (std::size_t i = 0; i < column.weights.size(); ++i) {
          if ((top[j * kScreenWidth + i] & 15) != colour) {
            single = false;
            break;
          }
        }
      }
      if (single) {
        storeAny(at, target.bytesPerPixel, palette[colour]);
        at += target.bytesPerPixel;
        continue;
      }
      long red = 0, green = 0, blue = 0;
      for (std::size_t j = 0; j < row.weights.size(); ++j) {
        const std::uint8_t* source = top + j * kScreenWidth;
        for (std::size_t i = 0; i < column.weights.size(); ++i) {
          const Rgb& c = kPalette[source[i] & 15];
          const long weight = static_cast<long>(row.weights[j]) * column.weights[i];
          red += c.red * weight;
          green += c.green * weight;
          blue += c.blue * weight;
        }
      }
      const Rgb average{static_cast<std::uint8_t>((red + total / 2) / total),
                        static_cast<std::uint8_t>((green + total / 2) / total),
                        static_cast<std::uint8_t>((blue + total / 2) / total)};
      if (average.red != lastAverage.red || average.green != lastAverage.green ||
          average.blue != lastAverage.blue) {
        lastAverage = average;
        lastValue = pixelOf(average);
      }
      storeAny(at, target.bytesPerPixel, lastValue);
      at += target.bytesPerPixel;
    }
  }
}

void writePicture(const Image& image, const Area& area, const MappedPalette& palette,
                  const Placement& placement, PixelTarget& target,
                  const std::function<std::uint32_t(Rgb)>& pixelOf) {
  if (placement.factor >= 1) {
    writeEnlarged(image, area, palette, placement, target);
  } else {
    writeAveraged(image, area, palette, placement, target, pixelOf);
  }
}

}  // namespace console
