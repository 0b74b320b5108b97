// The page's filling look: the picture at any size, each canvas pixel the average of the picture
// pixels it covers, weighted by the part of each it covers (the windowing back-ends' own
// writeAveraged, so that the page shows what a native window of that size shows). page.js calls
// web_fill with the changed rectangle of the module's RGBA picture; the canvas pixels that show
// it go back to the page in bands of a few picture rows, so that a large canvas needs little
// memory.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/windowing/picture_writer.h"
#include "console/screen.h"

namespace {

// clang-format off
EM_JS(void, web_fill_band, (const std::uint8_t* rgba, int x, int y, int width, int height),
      { LogicTrainerPage.fillBand(rgba, x, y, width, height); });
// clang-format on

constexpr int kBandRows = 8;

// The colour numbers of the picture, read back from its RGBA pixels (the palette's colours).
console::Image& picture() {
  static console::Image image{};
  return image;
}

std::uint8_t colourOf(const std::uint8_t* rgba) {
  for (int i = 0; i < 16; ++i) {
    const console::Rgb& c = console::kPalette[i];
    if (c.red == rgba[0] && c.green == rgba[1] && c.blue == rgba[2])
      return static_cast<std::uint8_t>(i);
  }
  return 0;
}

std::uint32_t pixelOf(console::Rgb c) {
  // Little-endian: the bytes in memory are red, green, blue, alpha.
  return 0xFF000000u | (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
}

}  // namespace

// The rectangle left..right, top..bottom of the 640x480 RGBA picture `rgba`, shown at width x
// height canvas pixels from the picture's corner. The colour numbers of the rectangle are read
// into the picture kept here, whose pixels around it the averaging also needs.
extern "C" EMSCRIPTEN_KEEPALIVE void web_fill(const std::uint8_t* rgba, int width, int height,
                                              int left, int top, int right, int bottom) {
  using console::kScreenHeight;
  using console::kScreenWidth;
  const console::Area area{std::max(0, left), std::max(0, top), std::min(kScreenWidth - 1, right),
                           std::min(kScreenHeight - 1, bottom)};
  if (area.empty() || width <= 0 || height <= 0) return;
  console::Image& image = picture();
  for (int y = area.top; y <= area.bottom; ++y) {
    for (int x = area.left; x <= area.right; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth + x;
      image[at] = colourOf(rgba + at * 4);
    }
  }
  // The spans of the canvas's size, worked out when the size changes; the band's pixels kept.
  static windowing::AveragingSpans spans;
  static std::vector<std::uint8_t> band;
  if (spans.placement().width != width || spans.placement().height != height) {
    windowing::Placement placement;
    placement.width = width;
    placement.height = height;
    placement.factor = 0;
    spans = windowing::AveragingSpans(placement);
  }
  const windowing::Placement& placement = spans.placement();
  windowing::MappedPalette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = pixelOf(console::kPalette[i]);
  for (int first = area.top; first <= area.bottom; first += kBandRows) {
    const console::Area rows{area.left, first, area.right,
                             std::min(area.bottom, first + kBandRows - 1)};
    const console::Area shown = placement.covering(rows);
    if (shown.empty()) continue;
    band.resize(static_cast<std::size_t>(shown.width()) * shown.height() * 4);
    windowing::PixelTarget target{band.data(),    shown.width() * 4, 4,        shown.width(),
                                  shown.height(), shown.left,        shown.top};
    windowing::writeAveraged(image, rows, palette, spans, target, pixelOf);
    web_fill_band(band.data(), shown.left, shown.top, shown.width(), shown.height());
  }
}

// The picture went blank (the display opened or closed).
extern "C" EMSCRIPTEN_KEEPALIVE void web_fill_clear() {
  picture().fill(0);
}
