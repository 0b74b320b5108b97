// Writing the 16-colour picture into a window's pixels, in any pixel size: a palette lookup of
// the changed rectangle only, enlarged by a whole factor (every picture pixel an exact block), or
// area-averaged to any other size (every picture pixel adds to each window pixel it overlaps by
// the area they share, so lines one pixel wide stay visible, at most one window pixel soft, and
// none is dropped or thickened unevenly). Where the picture goes is picture_placement's rule.
// Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "backends/windowing/picture_placement.h"
#include "console/screen.h"

namespace windowing {

using console::Area;
using console::Image;
using console::Rgb;

// A window's pixels: rows of `pitch` bytes, each pixel `bytesPerPixel` (1 to 4) bytes, stored
// least significant byte first.
struct PixelTarget {
  std::uint8_t* pixels = nullptr;
  int pitch = 0;
  int bytesPerPixel = 4;
  int width = 0;
  int height = 0;
  // The output position of the first pixel: 0, 0 for a whole window; a band of a larger output
  // (the page's canvas, written a few rows at a time) starts elsewhere.
  int left = 0;
  int top = 0;
  bool operator==(const PixelTarget&) const = default;
};

// True when the placed picture lies wholly within the target's pixels (a target that is a whole
// output: left and top 0).
bool placedWithin(const Placement& placement, const PixelTarget& target);

// The picture pixels that the output pixels of an area-averaged placement (factor 0) cover, along
// both axes, with the length of each overlap: worked out once for a placement, so that writing a
// changed rectangle works out no overlap and allocates nothing.
class AveragingSpans {
 public:
  AveragingSpans() = default;
  explicit AveragingSpans(const Placement& placement);
  const Placement& placement() const { return placement_; }

  // Along one axis, for each output pixel from the picture's edge: its first picture pixel, how
  // many it covers, and where the lengths of its overlaps start in `weights`. Lengths are in units
  // where a picture pixel is the placed extent long and an output pixel the picture's extent, so
  // that they are whole; the lengths of one output pixel add up to the picture's extent.
  struct Axis {
    struct Pixel {
      int first = 0;
      int count = 0;
      int offset = 0;
    };
    std::vector<Pixel> pixels;
    std::vector<int> weights;
    // Per output pixel: it covers the same picture pixels by the same lengths as the one before.
    std::vector<std::uint8_t> repeats;
  };
  const Axis& columns() const { return columns_; }
  const Axis& rows() const { return rows_; }

 private:
  Placement placement_{};
  Axis columns_;
  Axis rows_;
};

// Where the picture lies in a window's pixels, placed anew whenever the pixels change their
// shape: a window system may hand back the same buffer at a new size or pitch, so the buffer's
// address alone does not tell. The averaging spans of a placement are worked out with it.
class PictureLayout {
 public:
  explicit PictureLayout(Scaling scaling = Scaling::fill) : scaling_(scaling) {}
  // Follows `target`; true when the picture was placed anew (the whole window must be drawn).
  bool follow(const PixelTarget& target);
  const Placement& placement() const { return spans_.placement(); }
  const AveragingSpans& spans() const { return spans_; }
  Scaling scaling() const { return scaling_; }

 private:
  Scaling scaling_;
  PixelTarget target_{};
  AveragingSpans spans_{};
  bool placed_ = false;
};

// The picture as it was last written into the window. A drawing that rewrites pixels with the
// colours they had (a loop that redraws the same states) changes nothing there, and costs no
// writing, averaging or sending; of a change in two places (a flickering frame and a word far
// below it) only the two places are written, not the rectangle that holds both.
class ShownPicture {
 public:
  // At most this many rectangles come back; further changes join the last.
  static constexpr std::size_t kMostParts = 8;

  // Up to kMostParts rectangles, kept in place (a present allocates nothing).
  class Parts {
   public:
    using value_type = Area;
    using const_iterator = const Area*;
    using iterator = const Area*;
    Parts() = default;
    Parts(std::initializer_list<Area> areas);
    // Adds a rectangle; beyond kMostParts it joins the last.
    void push_back(const Area& area);
    // Joins a rectangle to the last one.
    void joinLast(const Area& area) { areas_[count_ - 1].add(area); }
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    const Area& back() const { return areas_[count_ - 1]; }
    const Area* begin() const { return areas_.data(); }
    const Area* end() const { return areas_.data() + count_; }
    bool operator==(const Parts& other) const;

   private:
    std::array<Area, kMostParts> areas_{};
    std::size_t count_ = 0;
  };

  // The pixels of `area` (within the picture) where `image` differs from what was shown, as
  // bands of rows that differ, each the bounding box of its rows' changes (none when nothing
  // differs); those parts of `image` are what is shown from now on.
  Parts changedWithin(const Image& image, const Area& area);
  // The whole of `image` is shown (the window was drawn anew).
  void showWhole(const Image& image) { shown_ = image; }
  // The picture as shown.
  const Image& image() const { return shown_; }

 private:
  Image shown_{};
};

// The palette in the window's pixel values.
using MappedPalette = std::array<std::uint32_t, 16>;

// Both writers write nothing at all unless every pixel that shows the area lies within the
// target's pixels; on a band of a larger output, the placement is the picture's on that output.

// Writes `area` of the picture at a whole factor >= 1.
void writeEnlarged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target);

// Recomputes every window pixel that shows a part of `area` (an averaged placement, its spans
// given), each the average colour of the picture pixels it covers, weighted by the part of each it
// covers: the palette's own value where they all have one colour, else `pixelOf` of the average.
void writeAveraged(const Image& image, const Area& area, const MappedPalette& palette,
                   const AveragingSpans& spans, PixelTarget& target,
                   const std::function<std::uint32_t(Rgb)>& pixelOf);
// The same for a placement whose spans are worked out for this one writing.
void writeAveraged(const Image& image, const Area& area, const MappedPalette& palette,
                   const Placement& placement, PixelTarget& target,
                   const std::function<std::uint32_t(Rgb)>& pixelOf);

// Either of the two, as the layout's placement says.
void writePicture(const Image& image, const Area& area, const MappedPalette& palette,
                  const PictureLayout& layout, PixelTarget& target,
                  const std::function<std::uint32_t(Rgb)>& pixelOf);

}  // namespace windowing
