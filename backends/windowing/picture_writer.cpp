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

// The pixel size is a template parameter, so the loops of enlarge carry no test per pixel. The 2-
// and 4-byte cases go through memcpy because `at` need not be aligned for an integer of that size.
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

// The size is chosen at run time here, for the averaging writer, whose work per pixel outweighs
// the switch. The default case stands for 4 bytes: validPixels has already limited the size to 1
// to 4.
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
    // Subtracting target.top and target.left turns an output position into one in the buffer,
    // which may be only a band of the output. With placement.y 10, factor 2 and target.top 12,
    // picture row 3 starts at buffer row 10 + 6 - 12 = 4.
    std::uint8_t* first =
        target.pixels +
        static_cast<std::ptrdiff_t>(placement.y + y * factor - target.top) * target.pitch +
        static_cast<std::ptrdiff_t>(placement.x + area.left * factor - target.left) * Bytes;
    const std::uint8_t* source = image.data() + static_cast<std::size_t>(y) * kScreenWidth;
    std::uint8_t* at = first;
    for (int x = area.left; x <= area.right; ++x) {
      // The mask keeps the index within the 16 palette entries whatever the image byte holds.
      const std::uint32_t value = palette[source[x] & 15];
      for (int i = 0; i < factor; ++i, at += Bytes) store<Bytes>(at, value);
    }
    for (int i = 1; i < factor; ++i) std::memcpy(first + i * target.pitch, first, rowBytes);
  }
}

// The spans of one axis: output pixels 0..size-1 over picture pixels 0..pictureSize-1.
AveragingSpans::Axis spansAlong(int size, int pictureSize) {
  AveragingSpans::Axis axis;
  // A negative size would turn into a huge std::size_t, hence the max; the loop below then does
  // not run, and nothing is divided by size.
  axis.pixels.reserve(static_cast<std::size_t>(std::max(0, size)));
  axis.repeats.reserve(static_cast<std::size_t>(std::max(0, size)));
  for (int pixel = 0; pixel < size; ++pixel) {
    // Both grids are measured in units of 1 / (size * pictureSize) of the extent, so every
    // boundary is a whole number. With size 960 and pictureSize 640, output pixel 1 is 640 to
    // 1280; picture pixel 0 is 0 to 960 and picture pixel 1 is 960 to 1920, so the overlaps are
    // 320 and 320, which add up to 640.
    const long begin = static_cast<long>(pixel) * pictureSize;
    const long end = begin + pictureSize;
    // The offset is an index and not a pointer, since `weights` may move in memory as it grows.
    AveragingSpans::Axis::Pixel spans{static_cast<int>(begin / size), 0,
                                      static_cast<int>(axis.weights.size())};
    for (int p = spans.first; p < pictureSize && static_cast<long>(p) * size < end; ++p) {
      const long from = std::max(begin, static_cast<long>(p) * size);
      const long to = std::min(end, static_cast<long>(p + 1) * size);
      axis.weights.push_back(static_cast<int>(to - from));
      ++spans.count;
    }
    bool repeats = false;
    if (!axis.pixels.empty()) {
      const AveragingSpans::Axis::Pixel& before = axis.pixels.back();
      // The counts are compared before the weights, so both ranges have the same length. At size
      // 1200 over 480, output pixels 0 and 1 both lie within picture pixel 0 with weight 480, so
      // pixel 1 repeats; pixel 2 takes 240 from each of picture pixels 0 and 1 and does not.
      repeats = before.first == spans.first && before.count == spans.count &&
                std::equal(axis.weights.begin() + before.offset,
                           axis.weights.begin() + before.offset + before.count,
                           axis.weights.begin() + spans.offset);
    }
    axis.pixels.push_back(spans);
    axis.repeats.push_back(repeats ? 1 : 0);
  }
  return axis;
}

// Window pixel values of averaged colours, remembered: a picture of 16 colours, averaged at a few
// fixed weights, has few distinct averages, and each costs a call of the window's mapping.
class AverageCache {
 public:
  // Only a reference is kept, so the function must outlive the cache.
  explicit AverageCache(const std::function<std::uint32_t(Rgb)>& pixelOf) : pixelOf_(pixelOf) {}
  std::uint32_t operator()(Rgb c) {
    // Bit 24 is set in every key, so that black, whose channels are all 0, is not taken for an
    // empty entry.
    const std::uint32_t key =
        0x1000000u | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    // The product wraps at 32 bits and its top ten bits give an index from 0 to 1023. Two colours
    // may meet in one entry: the whole key is compared, so the later one replaces the earlier and
    // no wrong value is returned.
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

// Going through push_back applies the limit here too: a longer list has its surplus joined to the
// last rectangle.
ShownPicture::Parts::Parts(std::initializer_list<Area> areas) {
  for (const Area& area : areas) push_back(area);
}

void ShownPicture::Parts::push_back(const Area& area) {
  if (count_ == kMostParts) {
    areas_[count_ - 1].add(area);
  } else {
    areas_[count_++] = area;
  }
}

// Only the entries in use are compared, and std::equal with both ends given also finds different
// counts unequal.
bool ShownPicture::Parts::operator==(const Parts& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

// Finding the changes also records them in shown_, so a second call with the same image and area
// returns nothing. The caller must therefore write every part it gets, or the window and shown_
// drift apart.
ShownPicture::Parts ShownPicture::changedWithin(const Image& image, const Area& area) {
  Parts parts;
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
    // This backward scan needs no bound: the pixel at `first` is known to differ and stops it
    // there at the latest.
    int last = right;
    while (now[last] == shown[last]) --last;
    std::memcpy(shown + first, now + first, static_cast<std::size_t>(last - first + 1));
    // inBand is set only after a part was added, so joinLast has a last part to join. If rows 5, 6
    // and 9 change, rows 5 and 6 make one part and row 9 another.
    if (inBand) {
      parts.joinLast({first, y, last, y});
    } else {
      parts.push_back({first, y, last, y});
    }
    inBand = true;
  }
  return parts;
}

namespace {

// A row of pixels must fit in the pitch, so writing one row cannot run into the next; this also
// turns down a negative pitch for any width of 0 or more.
bool validPixels(const PixelTarget& target) {
  return target.pixels != nullptr && target.bytesPerPixel >= 1 && target.bytesPerPixel <= 4 &&
         static_cast<long>(target.width) * target.bytesPerPixel <= target.pitch;
}

// Every pixel that shows `area` (not empty) lies within the target's pixels: the pixels of a
// picture placed on the output from its corner onwards.
bool showsWithin(const Placement& placement, const Area& area, const PixelTarget& target) {
  // The edges of an Area are inclusive while left + width is one past the end, hence `<` on the
  // right and at the bottom.
  const Area window = placement.covering(area);
  return validPixels(target) && placement.x >= 0 && placement.y >= 0 &&
         window.left >= target.left && window.top >= target.top &&
         window.right < target.left + target.width && window.bottom < target.top + target.height;
}

}  // namespace

bool placedWithin(const Placement& placement, const PixelTarget& target) {
  return validPixels(target) && target.left == 0 && target.top == 0 &&
         placement.within(target.width, target.height);
}

AveragingSpans::AveragingSpans(const Placement& placement) : placement_(placement) {
  columns_ = spansAlong(placement.width, kScreenWidth);
  rows_ = spansAlong(placement.height, kScreenHeight);
}

bool PictureLayout::follow(const PixelTarget& target) {
  // placed_ is needed because a first target equal to the default one would otherwise count as
  // already followed. The buffer's address is part of the comparison, so a new buffer of the same
  // shape also returns true and gets a whole drawing.
  if (placed_ && target == target_) return false;
  target_ = target;
  spans_ = AveragingSpans(Placement::fit(target.width, target.height, scaling_));
  placed_ = true;
  return true;
}

void writeEnlarged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target) {
  // The empty test comes first because showsWithin expects an area that is not empty.
  if (area.empty() || placement.factor < 1 || !showsWithin(placement, area, target)) return;
  // The pixel size is settled once per call, outside the loops.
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
                   const AveragingSpans& spans, PixelTarget& target,
                   const std::function<std::uint32_t(Rgb)>& pixelOf) {
  const Placement& placement = spans.placement();
  const Area window = placement.covering(area);
  if (window.empty() || !showsWithin(placement, area, target)) return;
  const AveragingSpans::Axis& columns = spans.columns();
  const AveragingSpans::Axis& rows = spans.rows();
  // Column weights add up to 640 and row weights to 480, so the products for one window pixel add
  // up to 307200. A channel's sum is at most 255 * 307200 = 78336000, which fits even a 32-bit
  // long.
  const long total = static_cast<long>(kScreenWidth) * kScreenHeight;  // weight of one pixel
  const std::size_t rowBytes = static_cast<std::size_t>(window.width()) * target.bytesPerPixel;
  const int bytes = target.bytesPerPixel;
  AverageCache averaged(pixelOf);
  // Colours are masked to 0 to 15, so this value cannot be one of them.
  constexpr std::uint8_t kMixed = 0xFF;
  std::array<std::uint8_t, kScreenWidth> columnColours;
  // Spans are counted from the picture's edge, not the output's, so the placement's corner is
  // taken off.
  const AveragingSpans::Axis::Pixel* firstColumn =
      columns.pixels.data() + (window.left - placement.x);
  const std::size_t columnCount = static_cast<std::size_t>(window.width());
  for (int wy = window.top; wy <= window.bottom; ++wy) {
    const std::size_t rowIndex = static_cast<std::size_t>(wy - placement.y);
    std::uint8_t* at = target.pixels + static_cast<std::ptrdiff_t>(wy - target.top) * target.pitch +
                       static_cast<std::ptrdiff_t>(window.left - target.left) * bytes;
    // A window row that covers the same picture rows by the same parts as the one above it is
    // the same row.
    if (wy > window.top && rows.repeats[rowIndex] != 0) {
      // The row above is copied only after the first row of this window area, because before that
      // it was not written by this call and may lie outside the target.
      std::memcpy(at, at - target.pitch, rowBytes);
      continue;
    }
    const AveragingSpans::Axis::Pixel& row = rows.pixels[rowIndex];
    const int rowCount = row.count;
    const int* rowWeights = rows.weights.data() + row.offset;
    const std::uint8_t* top = image.data() + static_cast<std::size_t>(row.first) * kScreenWidth;
    // Each picture column under this window row: its colour where the picture rows the window
    // row covers all have the same one there, else kMixed.
    const int pictureLeft = firstColumn[0].first;
    const int pictureRight =
        firstColumn[columnCount - 1].first + firstColumn[columnCount - 1].count - 1;
    // Each picture column is checked once per window row, and neighbouring window pixels that
    // share it reuse the answer.
    for (int p = pictureLeft; p <= pictureRight; ++p) {
      std::uint8_t colour = top[p] & 15;
      for (int j = 1; j < rowCount; ++j) {
        if ((top[static_cast<std::ptrdiff_t>(j) * kScreenWidth + p] & 15) != colour) {
          colour = kMixed;
          break;
        }
      }
      columnColours[static_cast<std::size_t>(p)] = colour;
    }
    for (std::size_t c = 0; c < columnCount; ++c, at += bytes) {
      const AveragingSpans::Axis::Pixel& column = firstColumn[c];
      const std::uint8_t* corner = top + column.first;
      const int count = column.count;
      const int* columnWeights = columns.weights.data() + column.offset;
      // One colour under the whole window pixel: the palette's own value.
      const std::uint8_t* under = columnColours.data() + column.first;
      const std::uint8_t colour = under[0];
      bool single = colour != kMixed;
      // A mixed column further along differs from `colour` too, so this one comparison also ends
      // the run for it.
      for (int i = 1; i < count && single; ++i) single = under[i] == colour;
      if (single) {
        storeAny(at, bytes, palette[colour]);
        continue;
      }
      long red = 0, green = 0, blue = 0;
      for (int j = 0; j < rowCount; ++j) {
        const std::uint8_t* source = corner + static_cast<std::ptrdiff_t>(j) * kScreenWidth;
        for (int i = 0; i < count; ++i) {
          const Rgb& rgb = kPalette[source[i] & 15];
          // The product of the two lengths is the area of the overlap.
          const long weight = static_cast<long>(rowWeights[j]) * columnWeights[i];
          red += rgb.red * weight;
          green += rgb.green * weight;
          blue += rgb.blue * weight;
        }
      }
      // Adding half of the total rounds to the nearest value. At 960x720, a window pixel over four
      // picture pixels gives each the weight 320 * 240 = 76800; one channel at 255 and three at 0
      // give (19584000 + 153600) / 307200 = 64.
      storeAny(at, bytes,
               averaged({static_cast<std::uint8_t>((red + total / 2) / total),
                         static_cast<std::uint8_t>((green + total / 2) / total),
                         static_cast<std::uint8_t>((blue + total / 2) / total)}));
    }
  }
}

void writeAveraged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target,
                   const std::function<std::uint32_t(Rgb)>& pixelOf) {
  // The spans are built and allocated on each call, so repeated writing at one placement is
  // cheaper with spans that are kept.
  writeAveraged(image, area, palette, AveragingSpans(placement), target, pixelOf);
}

void writePicture(const Image& image, const Area& area, const MappedPalette& palette,
                  const PictureLayout& layout, PixelTarget& target,
                  const std::function<std::uint32_t(Rgb)>& pixelOf) {
  // The layout must already have followed this target: the placement is taken from it as it
  // stands, and a factor of 0 selects averaging.
  if (layout.placement().factor >= 1) {
    writeEnlarged(image, area, palette, layout.placement(), target);
  } else {
    writeAveraged(image, area, palette, layout.spans(), target, pixelOf);
  }
}

}  // namespace windowing
