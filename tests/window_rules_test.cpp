// The window's platform-free rules: the bounded event pump and the coalescing full-screen wish;
// the picture written into window pixels at every pixel size, enlarged or shrunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "backends/windowing/picture_placement.h"
#include "backends/windowing/picture_writer.h"
#include "backends/windowing/window_events.h"

namespace console {

using windowing::FullScreenWish;
using windowing::handleEvents;
using windowing::MappedPalette;
using windowing::PictureLayout;
using windowing::PixelTarget;
using windowing::placedWithin;
using windowing::Placement;
using windowing::Scaling;
using windowing::ShownPicture;
using windowing::writeAveraged;
using windowing::writeEnlarged;
using windowing::writePicture;
namespace {

// --- The event pump ------------------------------------------------------------------------

struct Queue {
  std::deque<int> events;
  std::vector<int> handled;
  bool quit = false;
  int quitAfter = -1;  // a quit arrives with the event of this number

  int pump(int limit) {
    return handleEvents<int>(
        limit,
        [&](int& e) {
          if (events.empty()) return false;
          e = events.front();
          events.pop_front();
          return true;
        },
        [&](int e) {
          handled.push_back(e);
          if (e == quitAfter) quit = true;
        },
        [&] { return quit; });
  }
};

TEST(EventPump, HandlesAtMostItsLimitPerCallInOrder) {
  Queue q;
  for (int i = 0; i < 100; ++i) q.events.push_back(i);
  EXPECT_EQ(q.pump(32), 32);
  EXPECT_EQ(q.events.size(), 68u);
  EXPECT_EQ(q.pump(32), 32);
  EXPECT_EQ(q.pump(32), 32);
  EXPECT_EQ(q.pump(32), 4);
  EXPECT_EQ(q.pump(32), 0);
  ASSERT_EQ(q.handled.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(q.handled[i], i);
}

TEST(EventPump, StopsAtAQuitAndLeavesTheRest) {
  Queue q;
  for (int i = 0; i < 50; ++i) q.events.push_back(i);
  q.quitAfter = 6;
  EXPECT_EQ(q.pump(32), 7);
  EXPECT_EQ(q.events.size(), 43u);
  EXPECT_EQ(q.pump(32), 0);  // a quit already requested: nothing more is handled
  q.quit = false;
  q.quitAfter = -1;
  q.events.push_back(99);
  q.quit = true;
  EXPECT_EQ(q.pump(32), 0);
}

// --- The full-screen wish ------------------------------------------------------------------

TEST(FullScreenWish, TogglesCoalesceToTheLastState) {
  struct Case {
    bool start;
    int toggles;
    bool changeDue;
    bool wanted;
  };
  const Case cases[] = {{true, 0, false, true},      {true, 1, true, false},
                        {true, 2, false, true},      {true, 2001, true, false},
                        {false, 2000, false, false}, {false, 3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " toggled " << c.toggles);
    FullScreenWish wish(c.start, c.start);
    for (int i = 0; i < c.toggles; ++i) wish.toggle();
    EXPECT_EQ(wish.changeDue(), c.changeDue);
    EXPECT_EQ(wish.wanted(), c.wanted);
    if (wish.changeDue()) {
      wish.changed(true);
      EXPECT_EQ(wish.applied(), c.wanted);
      EXPECT_FALSE(wish.changeDue());
    }
  }
}

TEST(FullScreenWish, AWindowOpenedBorderlessBecomesFullScreenOnce) {
  FullScreenWish wish(true, false);
  EXPECT_TRUE(wish.changeDue());
  wish.changed(true);
  EXPECT_TRUE(wish.applied());
  EXPECT_FALSE(wish.changeDue());
}

TEST(FullScreenWish, AFailedChangeIsNotTriedAgain) {
  FullScreenWish wish(true, true);
  wish.toggle();
  wish.changed(false);
  EXPECT_FALSE(wish.changeDue());
  EXPECT_TRUE(wish.wanted());
  EXPECT_TRUE(wish.applied());
}

// --- The picture in window pixels ------------------------------------------------------------

struct Window {
  int width, height, bytes;
  std::vector<std::uint8_t> pixels;
  PixelTarget target;
  Window(int w, int h, int b) : width(w), height(h), bytes(b) {
    pixels.assign(static_cast<std::size_t>(w) * h * b + 8, 0xEE);
    target = {pixels.data(), w * b, b, w, h};
  }
  std::uint32_t at(int x, int y) const {
    std::uint32_t v = 0;
    const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * width * bytes +
                            static_cast<std::size_t>(x) * bytes;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
  }
};

// A palette value that fills every byte of the pixel, so a short or misplaced store shows.
MappedPalette palette(int bytes) {
  MappedPalette p{};
  const std::uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
  for (int i = 0; i < 16; ++i) p[i] = (0x01020304u * static_cast<std::uint32_t>(i + 1)) & mask;
  return p;
}

TEST(PictureWriter, EnlargesTheChangedAreaOnlyAtEveryPixelSizeAndFactor) {
  Image image{};
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      image[static_cast<std::size_t>(y) * kScreenWidth + x] =
          static_cast<std::uint8_t>((x * 7 + y * 3) % 16);
  const Area area{101, 37, 140, 61};
  for (const int bytes : {1, 2, 3, 4}) {
    for (const int factor : {1, 2, 3}) {
      SCOPED_TRACE(::testing::Message() << bytes << " bytes, factor " << factor);
      const int w = kScreenWidth * factor + 10, h = kScreenHeight * factor + 4;
      Window window(w, h, bytes);
      const Placement placement = Placement::fit(w, h, Scaling::wholeFactor);
      ASSERT_EQ(placement.factor, factor);
      const MappedPalette mapped = palette(bytes);
      writeEnlarged(image, area, mapped, placement, window.target);
      const Area covered = placement.covering(area);
      const std::uint32_t untouched = bytes == 4 ? 0xEEEEEEEEu : (0xEEEEEEEEu >> (32 - 8 * bytes));
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const bool inside =
              x >= covered.left && x <= covered.right && y >= covered.top && y <= covered.bottom;
          if (inside) {
            const int px = (x - placement.x) / factor, py = (y - placement.y) / factor;
            ASSERT_EQ(window.at(x, y), mapped[image[py * kScreenWidth + px]]) << x << "," << y;
          } else if (window.at(x, y) != untouched) {
            FAIL() << "pixel " << x << "," << y << " outside the area was written";
          }
        }
      }
    }
  }
}

std::uint32_t grey(Rgb c) {
  return c.red | (c.green << 8) | (c.blue << 16);
}

// The palette in grey()'s pixel values.
MappedPalette greys() {
  MappedPalette p{};
  for (int i = 0; i < 16; ++i) p[i] = grey(kPalette[i]);
  return p;
}

TEST(PictureWriter, ShrinkingKeepsEveryOnePixelLineVisible) {
  // White lines one pixel wide at every offset, on black, the kind an element box is made of.
  Image image{};
  for (int x = 0; x < kScreenWidth; ++x) image[100 * kScreenWidth + x] = 15;
  for (int y = 0; y < kScreenHeight; ++y) image[y * kScreenWidth + 301] = 15;
  for (const auto& [w, h] : {std::pair{320, 240}, std::pair{330, 250}, std::pair{639, 479},
                             std::pair{1280, 400}, std::pair{200, 150}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    Window window(w, h, 4);
    const Placement placement = Placement::fit(w, h, Scaling::wholeFactor);
    ASSERT_EQ(placement.factor, 0);
    ASSERT_LE(placement.width, w);
    ASSERT_LE(placement.height, h);
    writeAveraged(image, Area::whole(), greys(), placement, window.target, grey);
    // The window rows that show picture row 100 (one or two) are lit along their whole length,
    // at least half as bright as the line's share of a window pixel; the same for column 301.
    const Area rows = placement.covering({0, 100, 0, 100});
    const Area columns = placement.covering({301, 0, 301, 0});
    const auto brightest = [&](int x0, int x1, int y0, int y1) {
      std::uint32_t most = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) most = std::max(most, window.at(x, y) & 0xFF);
      return most;
    };
    for (int x = placement.x; x < placement.x + placement.width; ++x)
      ASSERT_GE(brightest(x, x, rows.top, rows.bottom), 255u * placement.height / kScreenHeight / 2)
          << x;
    for (int y = placement.y; y < placement.y + placement.height; ++y)
      ASSERT_GE(brightest(columns.left, columns.right, y, y),
                255u * placement.width / kScreenWidth / 2)
          << y;
    EXPECT_EQ(window.at(placement.x + 5, placement.y + placement.height - 3), 0u);
  }
}

TEST(PictureWriter, ShrinkingAveragesTheColoursOfTheCoveredPixels) {
  Image image{};
  image.fill(12);  // light red everywhere ...
  for (int y = 200; y < 204; ++y)
    for (int x = 400; x < 404; ++x) image[y * kScreenWidth + x] = 0;  // ... but a black square
  Window window(320, 240, 4);
  const Placement placement = Placement::fit(320, 240, Scaling::wholeFactor);
  writeAveraged(image, Area::whole(), greys(), placement, window.target, grey);
  EXPECT_EQ(window.at(10, 10), grey(kPalette[12]));
  EXPECT_EQ(window.at(200, 100), 0u);  // all four covered pixels black
  // Only the window pixels that show a changed area are written again.
  image[0] = 1;
  window.pixels[0] = 0x77;
  writeAveraged(image, {0, 0, 0, 0}, greys(), placement, window.target, grey);
  const Rgb a = kPalette[1], b = kPalette[12];
  const Rgb mix{static_cast<std::uint8_t>((a.red + 3 * b.red + 2) / 4),
                static_cast<std::uint8_t>((a.green + 3 * b.green + 2) / 4),
                static_cast<std::uint8_t>((a.blue + 3 * b.blue + 2) / 4)};
  EXPECT_EQ(window.at(0, 0), grey(mix));
  EXPECT_EQ(window.at(1, 0), grey(kPalette[12]));
}

// A window system may hand back the same pixel buffer at a new size or pitch (a return from full
// screen): the picture is placed anew for it, and nothing is written outside the pixels it has.
TEST(PictureWriter, ABufferReusedAtANewShapeGetsAPlacementOfItsOwn) {
  Image image{};
  image.fill(15);
  constexpr std::uint8_t kGuard = 0xA5;
  // Big enough for the largest shape; the smaller ones use only its start.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(1366) * 960 * 4, kGuard);
  const MappedPalette mapped = palette(4);
  PictureLayout layout(Scaling::wholeFactor);
  struct Shape {
    int width, height, pitch;
    int x, y, factor;  // where the picture must lie
  };
  const Shape shapes[] = {
      {1366, 768, 1366 * 4, 363, 144, 1},  // full screen
      {640, 480, 640 * 4, 0, 0, 1},        // back to a window: the same buffer, smaller
      {640, 480, 704 * 4, 0, 0, 1},        // the same size with a wider pitch
      {1280, 960, 1280 * 4, 0, 0, 2},      // larger again
      {800, 500, 800 * 4, 80, 10, 1},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(::testing::Message()
                 << shape.width << "x" << shape.height << " pitch " << shape.pitch);
    std::fill(buffer.begin(), buffer.end(), kGuard);
    PixelTarget target{buffer.data(), shape.pitch, 4, shape.width, shape.height};
    EXPECT_TRUE(layout.follow(target)) << "the same address at a new shape must be placed anew";
    EXPECT_FALSE(layout.follow(target)) << "an unchanged target keeps its placement";
    const Placement& placement = layout.placement();
    EXPECT_EQ(placement.x, shape.x);
    EXPECT_EQ(placement.y, shape.y);
    EXPECT_EQ(placement.factor, shape.factor);
    writeEnlarged(image, Area::whole(), mapped, placement, target);
    // Every byte outside the target's rows and columns is untouched; every picture pixel inside.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      const int row = static_cast<int>(i / static_cast<std::size_t>(shape.pitch));
      const int column = static_cast<int>(i % static_cast<std::size_t>(shape.pitch)) / 4;
      const bool inPicture = row < shape.height && column < shape.width && row >= placement.y &&
                             row < placement.y + placement.height && column >= placement.x &&
                             column < placement.x + placement.width;
      if (!inPicture && buffer[i] != kGuard) FAIL() << "byte " << i << " outside the picture";
      if (inPicture && buffer[i] == kGuard) FAIL() << "byte " << i << " of the picture unwritten";
    }
  }
}

// One layout follows a window through several shapes that fill it, as a window that is switched
// between full screen and a window: each shape's picture is averaged by spans of its own, the
// same pixels as spans worked out afresh for that shape alone, also on a return to an earlier one.
TEST(PictureWriter, AFillingLayoutFollowedToANewShapeAveragesByThatShapesSpans) {
  Image image{};
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      image[static_cast<std::size_t>(y) * kScreenWidth + x] =
          static_cast<std::uint8_t>((x / 3 + y / 2 + x * y) % 16);
  PictureLayout layout(Scaling::fill);
  const std::pair<int, int> shapes[] = {{1920, 1080}, {1366, 768}, {1000, 700},
                                        {1920, 1080}, {320, 240},  {1366, 768}};
  for (const auto& [w, h] : shapes) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    Window followed(w, h, 4);
    ASSERT_TRUE(layout.follow(followed.target));
    ASSERT_EQ(layout.placement(), Placement::fit(w, h, Scaling::fill));
    ASSERT_EQ(layout.placement().factor, 0);
    writePicture(image, Area::whole(), greys(), layout, followed.target, grey);
    // A changed rectangle written again on the same layout changes nothing.
    writePicture(image, {100, 100, 180, 140}, greys(), layout, followed.target, grey);
    Window fresh(w, h, 4);
    writeAveraged(image, Area::whole(), greys(), layout.placement(), fresh.target, grey);
    EXPECT_TRUE(followed.pixels == fresh.pixels);
  }
}

// A placement made for another target (stale) is refused whole rather than written past the
// pixels: neither writer touches a byte.
TEST(PictureWriter, AStalePlacementWritesNothing) {
  Image image{};
  image.fill(15);
  const Placement big =
      Placement::fit(1366, 768, Scaling::wholeFactor);  // the picture at x 363, y 144 ...
  const Placement small =
      Placement::fit(320, 240, Scaling::wholeFactor);  // ... or shrunk into 320x240
  struct Case {
    Placement placement;
    PixelTarget shape;
  };
  const Case cases[] = {
      {big, {nullptr, 640 * 4, 4, 640, 480}},    // ... on a 640x480 window
      {big, {nullptr, 1000 * 4, 4, 1366, 768}},  // a pitch too short for its width
      {small, {nullptr, 300 * 4, 4, 300, 200}},  // shrunk for a larger window
      {Placement{-1, 0, 640, 480, 1}, {nullptr, 700 * 4, 4, 700, 480}},  // off the left edge
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(c.shape.pitch) * c.shape.height,
                                     0xEE);
    PixelTarget target = c.shape;
    target.pixels = buffer.data();
    EXPECT_FALSE(placedWithin(c.placement, target));
    if (c.placement.factor >= 1) {
      writeEnlarged(image, Area::whole(), palette(4), c.placement, target);
    } else {
      writeAveraged(image, Area::whole(), greys(), c.placement, target, grey);
    }
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
  }
}

// --- What the window shows already ------------------------------------------------------------

TEST(ShownPicture, OnlyPixelsThatDifferFromWhatIsShownCountAsChanged) {
  Image image{};
  image.fill(1);
  ShownPicture shown;
  shown.showWhole(image);
  using Parts = ShownPicture::Parts;
  // Redrawn with the same colours: nothing to write.
  EXPECT_EQ(shown.changedWithin(image, Area::whole()), Parts{});
  // Changes in two places far apart (a frame and a word below it): two parts, not the box that
  // holds both; rows next to each other make one part.
  image[20 * kScreenWidth + 30] = 12;
  image[21 * kScreenWidth + 34] = 12;
  image[200 * kScreenWidth + 300] = 9;
  EXPECT_EQ(shown.changedWithin(image, Area::whole()),
            (Parts{{30, 20, 34, 21}, {300, 200, 300, 200}}));
  EXPECT_EQ(shown.changedWithin(image, Area::whole()), Parts{}) << "taken as shown";
  // A change outside the area asked about is neither reported nor taken as shown.
  image[400 * kScreenWidth + 600] = 4;
  image[10 * kScreenWidth + 10] = 4;
  EXPECT_EQ(shown.changedWithin(image, {0, 0, 100, 100}), (Parts{{10, 10, 10, 10}}));
  EXPECT_EQ(shown.changedWithin(image, Area::whole()), (Parts{{600, 400, 600, 400}}));
  // Back to the colours shown before: a change again.
  image[10 * kScreenWidth + 10] = 1;
  EXPECT_EQ(shown.changedWithin(image, {10, 10, 10, 10}), (Parts{{10, 10, 10, 10}}));
  // Changes on every other row: at most kMostParts parts, the last holding the rest.
  for (int y = 0; y < 40; y += 2) image[y * kScreenWidth + y] = 14;
  const Parts parts = shown.changedWithin(image, Area::whole());
  ASSERT_EQ(parts.size(), ShownPicture::kMostParts);
  EXPECT_EQ(parts.back(), (Area{14, 14, 38, 38}));
  // After a whole redraw everything is shown.
  image.fill(7);
  shown.showWhole(image);
  EXPECT_EQ(shown.changedWithin(image, Area::whole()), Parts{});
}

// --- Where the picture goes ------------------------------------------------------------------

TEST(PicturePlacement, FillsTheOutputsHeightOrWidthAtEveryCommonSize) {
  struct Case {
    int outputWidth, outputHeight;
    Scaling scaling;
    Placement expected;  // x, y, width, height, factor
  };
  const Case cases[] = {
      // The most common school screens: the whole height, the shape kept, averaged.
      {1366, 768, Scaling::fill, {171, 0, 1024, 768, 0}},
      {1920, 1080, Scaling::fill, {240, 0, 1440, 1080, 0}},
      {1600, 900, Scaling::fill, {200, 0, 1200, 900, 0}},
      {1440, 900, Scaling::fill, {120, 0, 1200, 900, 0}},
      {1920, 1200, Scaling::fill, {160, 0, 1600, 1200, 0}},
      {3840, 2160, Scaling::fill, {480, 0, 2880, 2160, 0}},
      {1024, 600, Scaling::fill, {112, 0, 800, 600, 0}},
      {800, 600, Scaling::fill, {0, 0, 800, 600, 0}},
      // A whole factor: exact blocks. 5:4 is limited by its width.
      {640, 480, Scaling::fill, {0, 0, 640, 480, 1}},
      {1280, 960, Scaling::fill, {0, 0, 1280, 960, 2}},
      {1280, 1024, Scaling::fill, {0, 32, 1280, 960, 2}},
      {2560, 1440, Scaling::fill, {320, 0, 1920, 1440, 3}},
      // Smaller than the picture: shrunk, both rules alike.
      {320, 240, Scaling::fill, {0, 0, 320, 240, 0}},
      {320, 240, Scaling::wholeFactor, {0, 0, 320, 240, 0}},
      // Whole factors only: the largest that fits, centred.
      {1366, 768, Scaling::wholeFactor, {363, 144, 640, 480, 1}},
      {1920, 1080, Scaling::wholeFactor, {320, 60, 1280, 960, 2}},
      {2560, 1440, Scaling::wholeFactor, {320, 0, 1920, 1440, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.outputWidth << "x" << c.outputHeight
                                      << (c.scaling == Scaling::fill ? " fill" : " whole"));
    EXPECT_EQ(Placement::fit(c.outputWidth, c.outputHeight, c.scaling), c.expected);
  }
}

TEST(PicturePlacement, AlwaysWithinTheOutputWithItsShapeAndOneSideFilled) {
  for (int width = 100; width <= 4000; width += 37) {
    for (int height = 80; height <= 2400; height += 29) {
      const Placement p = Placement::fit(width, height, Scaling::fill);
      ASSERT_TRUE(p.within(width, height)) << width << "x" << height;
      ASSERT_TRUE(p.width == width || p.height == height) << width << "x" << height;
      // The shape within half a pixel of 4:3.
      ASSERT_LE(std::abs(p.width * 3 - p.height * 4), 3) << width << "x" << height;
      ASSERT_EQ(p.x, (width - p.width) / 2);
      ASSERT_EQ(p.y, (height - p.height) / 2);
      if (p.factor >= 1) {
        ASSERT_EQ(p.width, kScreenWidth * p.factor);
        ASSERT_EQ(p.height, kScreenHeight * p.factor);
      }
      const Placement whole = Placement::fit(width, height, Scaling::wholeFactor);
      ASSERT_TRUE(whole.within(width, height));
      ASSERT_LE(whole.width, p.width);
    }
  }
}

// --- The picture averaged to a scale that is not whole ---------------------------------------

// The light each window pixel shows, from the geometry alone: the picture's colours weighted by
// the area each picture pixel shares with the window pixel.
std::uint32_t expectedGrey(const Image& image, const Placement& p, int wx, int wy) {
  const double sx = static_cast<double>(p.width) / kScreenWidth;
  const double sy = static_cast<double>(p.height) / kScreenHeight;
  const double left = (wx - p.x) / sx, right = (wx - p.x + 1) / sx;
  const double top = (wy - p.y) / sy, bottom = (wy - p.y + 1) / sy;
  double red = 0, green = 0, blue = 0;
  for (int y = static_cast<int>(top); y < kScreenHeight && y < bottom; ++y) {
    const double h = std::min<double>(bottom, y + 1) - std::max<double>(top, y);
    for (int x = static_cast<int>(left); x < kScreenWidth && x < right; ++x) {
      const double w = std::min<double>(right, x + 1) - std::max<double>(left, x);
      const Rgb& c = kPalette[image[static_cast<std::size_t>(y) * kScreenWidth + x]];
      red += c.red * w * h;
      green += c.green * w * h;
      blue += c.blue * w * h;
    }
  }
  const double area = (right - left) * (bottom - top);
  return grey({static_cast<std::uint8_t>(std::lround(red / area)),
               static_cast<std::uint8_t>(std::lround(green / area)),
               static_cast<std::uint8_t>(std::lround(blue / area))});
}

bool closeGreys(std::uint32_t a, std::uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1)
      return false;
  }
  return true;
}

TEST(PictureWriter, FillingAveragesEveryWindowPixelFromTheAreasItCovers) {
  // Text-like detail of every colour: stripes, single pixels and solid runs.
  Image image{};
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x)
      image[static_cast<std::size_t>(y) * kScreenWidth + x] =
          static_cast<std::uint8_t>(((x / 3) * 5 + (y / 2) * 3 + ((x * y) % 7 == 0 ? 9 : 0)) % 16);
  for (const auto& [w, h] :
       {std::pair{1366, 768}, std::pair{1920, 1080}, std::pair{800, 600}, std::pair{330, 250}}) {
    SCOPED_TRACE(::testing::Message() << w << "x" << h);
    Window window(w, h, 4);
    const Placement placement = Placement::fit(w, h, Scaling::fill);
    ASSERT_EQ(placement.factor, 0);
    writeAveraged(image, Area::whole(), greys(), placement, window.target, grey);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= placement.x && x < placement.x + placement.width &&
                            y >= placement.y && y < placement.y + placement.height;
        if (!inside) {
          if (window.at(x, y) != 0xEEEEEEEEu) FAIL() << "written outside: " << x << "," << y;
          continue;
        }
        const std::uint32_t expected = expectedGrey(image, placement, x, y);
        if (!closeGreys(window.at(x, y), expected))
          FAIL() << x << "," << y << ": " << std::hex << window.at(x, y) << " not " << expected;
      }
    }
  }
}

TEST(PictureWriter, FillingKeepsEveryOnePixelLineAtItsShareOfLightSoftByOnePixel) {
  for (const auto& [w, h] : {std::pair{1366, 768}, std::pair{1920, 1080}}) {
    const Placement placement = Placement::fit(w, h, Scaling::fill);
    const double scale = static_cast<double>(placement.width) / kScreenWidth;
    for (int column = 0; column < kScreenWidth; ++column) {
      SCOPED_TRACE(::testing::Message() << w << "x" << h << " column " << column);
      Image image{};
      for (int y = 0; y < kScreenHeight; ++y) image[y * kScreenWidth + column] = 15;
      Window window(w, h, 4);
      const Area shown = placement.covering({column, 100, column, 100});
      writeAveraged(image, {column, 100, column, 100}, greys(), placement, window.target, grey);
      // Along one window row: the lit pixels are side by side, fully lit inside, with at most one
      // partly lit pixel at each edge, and their light adds up to the line's width on the screen.
      const int row = shown.top;
      double light = 0;
      int partial = 0;
      for (int x = shown.left; x <= shown.right; ++x) {
        const int level = static_cast<int>(window.at(x, row) & 0xFF);
        ASSERT_GT(level, 0) << "a gap in the line at " << x;
        light += level / 255.0;
        if (level < 255) {
          ++partial;
          ASSERT_TRUE(x == shown.left || x == shown.right) << "partly lit inside the line at " << x;
        }
      }
      ASSERT_LE(partial, 2);
      ASSERT_NEAR(light, scale, 2.0 / 255 * (shown.width()));
    }
  }
}

TEST(PictureWriter, FillingRedrawsAChangedAreaExactlyAsAWholeRedraw) {
  Image image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 % 16);
  const int w = 1366, h = 768;
  const Placement placement = Placement::fit(w, h, Scaling::fill);
  Window changed(w, h, 3);
  writeAveraged(image, Area::whole(), greys(), placement, changed.target, grey);
  const Area area{301, 200, 309, 215};  // the answer frame's size
  for (int y = area.top; y <= area.bottom; ++y)
    for (int x = area.left; x <= area.right; ++x) image[y * kScreenWidth + x] = 12;
  writeAveraged(image, area, greys(), placement, changed.target, grey);
  Window whole(w, h, 3);
  writeAveraged(image, Area::whole(), greys(), placement, whole.target, grey);
  EXPECT_EQ(changed.pixels, whole.pixels);
}

// A large output written a band of rows at a time (the page's canvas): each band holds exactly
// the pixels of the whole output there, the band at the output's corner among them, averaged and
// enlarged alike; a band that does not hold every pixel showing its rows gets nothing.
TEST(PictureWriter, ABandOfALargerOutputHoldsWhatTheWholeOutputHoldsThere) {
  Image image{};
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5 % 16);
  struct Case {
    int width, height;
    Placement placement;
  };
  const Case cases[] = {{1000, 750, Placement{0, 0, 1000, 750, 0}},
                        {1290, 966, Placement{5, 3, 1280, 960, 2}},
                        {1920, 1440, Placement{0, 0, 1920, 1440, 3}}};
  for (const Case& c : cases) {
    const Placement& placement = c.placement;
    SCOPED_TRACE(::testing::Message() << "factor " << placement.factor);
    const auto write = [&](const Area& area, PixelTarget& target) {
      if (placement.factor >= 1) {
        writeEnlarged(image, area, greys(), placement, target);
      } else {
        writeAveraged(image, area, greys(), placement, target, grey);
      }
    };
    Window whole(c.width, c.height, 4);
    write(Area::whole(), whole.target);
    for (const Area rows : {Area{0, 0, 639, 7}, Area{100, 200, 300, 207}, Area{0, 472, 639, 479}}) {
      const Area shown = placement.covering(rows);
      Window band(shown.width(), shown.height(), 4);
      band.target.left = shown.left;
      band.target.top = shown.top;
      write(rows, band.target);
      for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
          ASSERT_EQ(band.at(x, y), whole.at(shown.left + x, shown.top + y))
              << "rows " << rows.top << ".." << rows.bottom << " at " << x << ", " << y;
      for (const bool narrower : {true, false}) {
        Window tooSmall(shown.width() - (narrower ? 1 : 0), shown.height() - (narrower ? 0 : 1), 4);
        tooSmall.target.left = shown.left;
        tooSmall.target.top = shown.top;
        write(rows, tooSmall.target);
        EXPECT_TRUE(std::all_of(tooSmall.pixels.begin(), tooSmall.pixels.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
      }
    }
  }
}

}  // namespace
}  // namespace console
