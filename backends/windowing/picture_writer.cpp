// The picture into window pixels of any size: the palette mapped once, each changed rectangle
// enlarged by a whole factor or shrunk by area averaging.
#include "backends/windowing/picture_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace windowing {

using console::kPalette;
using console::kScreenHeight;
using console::kScreenWidth;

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

// The picture pixels that window pixels cover along one axis, with the length of each overlap.
// Lengths are in units where a picture pixel is `size` long and a window pixel `pictureSize`
// long (size = window extent, pictureSize = picture extent), so they are whole; the lengths of one
// window pixel add up to pictureSize.
struct Spans {
  std::vector<int> first;    // per window pixel: its first picture pixel
  std::vector<int> count;    // per window pixel: how many picture pixels it covers
  std::vector<int> offset;   // per window pixel: where its lengths start in `weights`
  std::vector<int> weights;  // the lengths, window pixel after window pixel

  void add(int windowPixel, int size, int pictureSize) {
    const long begin = static_cast<long>(windowPixel) * pictureSize;
    const long end = begin + pictureSize;
    const int start = static_cast<int>(begin / size);
    first.push_back(start);
    offset.push_back(static_cast<int>(weights.size()));
    int n = 0;
    for (int p = start; p < pictureSize && static_cast<long>(p) * size < end; ++p, ++n) {
      const long from = std::max(begin, static_cast<long>(p) * size);
      const long to = std::min(end, static_cast<long>(p + 1) * size);
      weights.push_back(static_cast<int>(to - from));
    }
    count.push_back(n);
  }
};

// Window pixel values of averaged colours, remembered: a picture of 16 colours, averaged at a few
// fixed weights, has few distinct averages, and each costs a call of the window's mapping.
class AverageCache {
 public:
  explicit AverageCache(const std::function<std::uint32_t(Rgb)>& pixelOf) : pixelOf_(pixelOf) {}
  std::uint32_t operator()(Rgb c) {
    const std::uint32_t key =
        0x1000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    Entry& entry = entries_[(key * 2654435761u) >> 22];  // 1024 entries
    if (entry.key != key) entry = {key, pixelOf_(c)};
    return entry.value;
  }

 private:
  struct Entry {
    std::uint32_t key = 0;  // 0: empty
    std::uint32_t value = 0;
  };
  const std::function<std::uint32_t(Rgb)>& pixelOf_;
  std::array<Entry, 1024> entries_{};
};

}  // namespace

std::vector<Area> ShownPicture::changedWithin(const Image& image, const Area& area) {
  std::vector<Area> parts;
  const int left = std::max(0, area.left), right = std::min(kScreenWidth - 1, area.right);
  const int top = std::max(0, area.top), bottom = std::min(kScreenHeight - 1, area.bottom);
  if (left > right) return parts;
  bool inBand = false;  // the row above changed too
  for (int y = top; y <= bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * kScreenWidth;
    const std::uint8_t* now = image.data() + row;
    std::uint8_t* shown = shown_.data() + row;
    int first = left;
    while (first <= right && now[first] == shown[first]) ++first;
    if (first > right) {
      inBand = false;
      continue;
    }
    int last = right;
    while (now[last] == shown[last]) --last;
    std::memcpy(shown + first, now + first, static_cast<std::size_t>(last - first + 1));
    if (inBand || parts.size() == kMostParts) {
      parts.back().add({first, y, last, y});
    } else {
      parts.push_back({first, y, last, y});
    }
    inBand = true;
  }
  return parts;
}

namespace {

bool validPixels(const PixelTarget& target) {
  return target.pixels != nullptr && target.bytesPerPixel >= 1 && target.bytesPerPixel <= 4 &&
         static_cast<long>(target.width) * target.bytesPerPixel <= target.pitch;
}

}  // namespace

bool placedWithin(const Placement& placement, const PixelTarget& target) {
  return validPixels(target) && target.left == 0 && target.top == 0 &&
         placement.within(target.width, target.height);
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
  if (window.empty()) return;
  // Every pixel written lies within the target's pixels: the pixels that show `area`, of a
  // picture placed on the output from its corner onwards.
  if (!validPixels(target) || placement.x < 0 || placement.y < 0 || window.left < target.left ||
      window.top < target.top || window.right >= target.left + target.width ||
      window.bottom >= target.top + target.height)
    return;
  Spans columns;
  for (int wx = window.left; wx <= window.right; ++wx)
    columns.add(wx - placement.x, placement.width, kScreenWidth);
  const long total = static_cast<long>(kScreenWidth) * kScreenHeight;  // weight of one pixel
  const std::size_t rowBytes = static_cast<std::size_t>(window.width()) * target.bytesPerPixel;
  const int bytes = target.bytesPerPixel;
  AverageCache averaged(pixelOf);
  Spans previous;
  const std::uint8_t* previousRow = nullptr;
  for (int wy = window.top; wy <= window.bottom; ++wy) {
    Spans row;
    row.add(wy - placement.y, placement.height, kScreenHeight);
    std::uint8_t* at = target.pixels + static_cast<std::ptrdiff_t>(wy - target.top) * target.pitch +
                       static_cast<std::ptrdiff_t>(window.left - target.left) * bytes;
    // A window row that covers the same picture rows by the same parts as the one above it is
    // the same row.
    if (previousRow != nullptr && row.first == previous.first && row.weights == previous.weights) {
      std::memcpy(at, previousRow, rowBytes);
      previousRow = at;
      continue;
    }
    previous = row;
    previousRow = at;
    const int rows = row.count[0];
    const int* rowWeights = row.weights.data();
    const std::uint8_t* top = image.data() + static_cast<std::size_t>(row.first[0]) * kScreenWidth;
    for (std::size_t c = 0; c < columns.first.size(); ++c, at += bytes) {
      const std::uint8_t* corner = top + columns.first[c];
      const int count = columns.count[c];
      const int* columnWeights = columns.weights.data() + columns.offset[c];
      // One colour under the whole window pixel: the palette's own value.
      const std::uint8_t colour = corner[0] & 15;
      bool single = true;
      for (int j = 0; j < rows && single; ++j) {
        const std::uint8_t* source = corner + static_cast<std::ptrdiff_t>(j) * kScreenWidth;
        for (int i = 0; i < count; ++i) single = single && (source[i] & 15) == colour;
      }
      if (single) {
        storeAny(at, bytes, palette[colour]);
        continue;
      }
      long red = 0, green = 0, blue = 0;
      for (int j = 0; j < rows; ++j) {
        const std::uint8_t* source = corner + static_cast<std::ptrdiff_t>(j) * kScreenWidth;
        for (int i = 0; i < count; ++i) {
          const Rgb& rgb = kPalette[source[i] & 15];
          const long weight = static_cast<long>(rowWeights[j]) * columnWeights[i];
          red += rgb.red * weight;
          green += rgb.green * weight;
          blue += rgb.blue * weight;
        }
      }
      storeAny(at, bytes,
               averaged({static_cast<std::uint8_t>((red + total / 2) / total),
                         static_cast<std::uint8_t>((green + total / 2) / total),
                         static_cast<std::uint8_t>((blue + total / 2) / total)}));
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

}  // namespace windowing
