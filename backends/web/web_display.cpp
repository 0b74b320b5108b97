// The canvas of the web page: the picture placed and written as a native window's (the windowing
// back-ends' layout and writers), the pixels that differ from what the canvas shows put in bands
// when the present pacer says, on the clock of the frames the browser has painted.
#include "backends/web/web_display.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>

namespace web {

using console::kPalette;
using console::kScreenHeight;
using console::kScreenWidth;
using console::Rgb;
using windowing::PixelTarget;
using windowing::Placement;
using windowing::Scaling;
using windowing::ShownPicture;

namespace {

// The page's side (page.js).
// clang-format off
EM_JS(void, web_display_open, (), { LogicTrainerPage.openDisplay(); });
EM_JS(int, web_display_canvas_width, (), { return LogicTrainerPage.canvasSize()[0]; });
EM_JS(int, web_display_canvas_height, (), { return LogicTrainerPage.canvasSize()[1]; });
EM_JS(int, web_display_whole_look, (), { return LogicTrainerPage.wholeLook() ? 1 : 0; });
EM_JS(void, web_display_placed, (int x, int y, int width, int height, int factor),
      { LogicTrainerPage.placed(x, y, width, height, factor); });
EM_JS(void, web_display_put, (const std::uint8_t* rgba, int x, int y, int width, int height),
      { LogicTrainerPage.put(rgba, x, y, width, height); });
EM_JS(void, web_display_presented, (), { LogicTrainerPage.presented(); });
EM_JS(void, web_display_put_picture,
      (const std::uint8_t* rgba, int x, int y, int width, int height),
      { LogicTrainerPage.putPicture(rgba, x, y, width, height); });
EM_JS(void, web_display_close, (), { LogicTrainerPage.closeDisplay(); });
// -1 while the picture put last waits for its frame (a new one would replace it unseen);
// 0 or 1 once it has been painted.
EM_JS(int, web_display_frame, (), { return LogicTrainerPage.frameState(); });
// clang-format on

// The frames painted of the pictures put, counted as the page reports them; the black canvas
// counts as one, so that the first picture may go at once.
std::int64_t framesPainted = 1;
bool awaitingPaint = false;

// The display the canvas shows, for the page's calls.
WebDisplay* shownDisplay = nullptr;

const Image& blackPicture() {
  static const Image black{};
  return black;
}

// A canvas pixel: the bytes in memory are red, green, blue, alpha (little-endian).
std::uint32_t rgbaOf(Rgb c) {
  return 0xFF000000u | (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
}

// Canvas pixels written and put at once: at most this many (a megabyte).
constexpr long kBandPixels = 1L << 18;

// The picture as the canvas shows it, one canvas pixel each, 640x480, kept only once the page
// has asked for it (the page's tests read it): every part put into the canvas is put there too.
struct Mirror {
  bool wanted = false;
  std::vector<std::uint8_t> pixels;

  void put(const Image& image, const Area& area, const windowing::MappedPalette& palette) {
    if (!wanted || area.empty()) return;
    PixelTarget target{pixels.data(), kScreenWidth * 4, 4, kScreenWidth, kScreenHeight};
    windowing::writeEnlarged(image, area, palette, Placement{0, 0, kScreenWidth, kScreenHeight, 1},
                             target);
    web_display_put_picture(pixels.data(), area.left, area.top, area.width(), area.height());
  }
};

Mirror& mirror() {
  static Mirror kept;
  return kept;
}

windowing::MappedPalette mappedPalette() {
  windowing::MappedPalette palette{};
  for (int i = 0; i < 16; ++i) palette[i] = rgbaOf(kPalette[i]);
  return palette;
}

}  // namespace

WebDisplay::WebDisplay() : palette_(mappedPalette()) {}

WebDisplay::~WebDisplay() {
  if (shownDisplay == this) shownDisplay = nullptr;
}

windowing::FrameClock::time_point WebDisplay::now() {
  if (awaitingPaint && web_display_frame() >= 0) {
    awaitingPaint = false;
    ++framesPainted;
  }
  return windowing::FrameClock::time_point(windowing::FrameClock::duration(framesPainted));
}

void WebDisplay::open() {
  if (open_) return;
  open_ = true;
  shownDisplay = this;
  shown_.showWhole(blackPicture());
  layout_ = windowing::PictureLayout(web_display_whole_look() != 0 ? Scaling::wholeFactor
                                                                   : Scaling::fill);
  web_display_open();
  follow(web_display_canvas_width(), web_display_canvas_height());
  mirror().put(blackPicture(), Area::whole(), palette_);
}

bool WebDisplay::follow(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  const bool placed = layout_.follow(PixelTarget{nullptr, width_ * 4, 4, width_, height_});
  const Placement& p = layout_.placement();
  if (placed) web_display_placed(p.x, p.y, p.width, p.height, p.factor);
  return placed;
}

void WebDisplay::laidOut(int width, int height) {
  if (!open_) return;
  follow(width, height);
  write(shown_.image(), ShownPicture::Parts{Area::whole()});
}

void WebDisplay::show(const Screen& screen) {
  picture_ = &screen.image();
  changed_.add(screen.lastChange());
  drawnSinceSleep_.add(screen.lastChange());
  changedSinceSleep_ = true;
  if (open_ && pacer_.changed(now())) put();
}

void WebDisplay::polled(bool keyTaken) {
  if (open_ && pacer_.polled(now(), keyTaken)) put();
}

void WebDisplay::woke() {
  if (open_ && pacer_.woke(now())) put();
}

void WebDisplay::serviced() {
  if (open_ && pacer_.serviced(now())) put();
}

void WebDisplay::keyWaiting() {
  pacer_.keyWaiting();
}

bool WebDisplay::repeatsLastSleep() {
  if (picture_ == nullptr) return false;
  const Area drawn = drawnSinceSleep_;
  drawnSinceSleep_ = {};
  // Nothing drawn since: the screen is as it was.
  if (drawn.empty()) return true;
  if (!slept_) {
    slept_ = true;
    atSleep_.showWhole(*picture_);
    return false;
  }
  return atSleep_.changedWithin(*picture_, drawn).empty();
}

void WebDisplay::close() {
  if (!open_) return;
  open_ = false;
  if (shownDisplay == this) shownDisplay = nullptr;
  picture_ = nullptr;
  changed_ = {};
  slept_ = false;
  web_display_close();
  mirror().put(blackPicture(), Area::whole(), palette_);
}

void WebDisplay::put() {
  const Area area = changed_;
  changed_ = {};
  if (picture_ == nullptr || area.empty()) {
    pacer_.presented(now());
    return;
  }
  const ShownPicture::Parts parts = shown_.changedWithin(*picture_, area);
  // Drawn over with what the canvas shows already: nothing to put, no frame to paint. Nothing was
  // presented either: the pacer still waits to show the loop's next state. (Its clock counts the
  // frames painted of pictures put; taken as presented, a present would never again be due.)
  if (parts.empty()) return;
  pacer_.presented(now());
  write(*picture_, parts);
  web_display_presented();
  awaitingPaint = true;
}

void WebDisplay::write(const Image& image, const ShownPicture::Parts& parts) {
  const Placement& placement = layout_.placement();
  if (!placement.within(width_, height_)) return;
  // Canvas rows that one picture row covers, at the most.
  const int rowsPerRow = (placement.height + kScreenHeight - 1) / kScreenHeight;
  for (const Area& part : parts) {
    const long rowPixels = static_cast<long>(placement.covering(part).width()) * rowsPerRow;
    const int bandRows = static_cast<int>(std::clamp(kBandPixels / rowPixels, 1L, 480L));
    for (int first = part.top; first <= part.bottom; first += bandRows) {
      const Area rows{part.left, first, part.right, std::min(part.bottom, first + bandRows - 1)};
      const Area shown = placement.covering(rows);
      const std::size_t bytes = static_cast<std::size_t>(shown.width()) * shown.height() * 4;
      if (band_.size() < bytes) band_.resize(bytes);
      PixelTarget target{band_.data(),   shown.width() * 4, 4,        shown.width(),
                         shown.height(), shown.left,        shown.top};
      windowing::writePicture(image, rows, palette_, layout_, target, rgbaOf);
      web_display_put(band_.data(), shown.left, shown.top, shown.width(), shown.height());
    }
    mirror().put(image, part, palette_);
  }
}

}  // namespace web

// The page laid its canvas out anew (page.js).
extern "C" EMSCRIPTEN_KEEPALIVE void web_display_laid_out(int width, int height) {
  if (web::shownDisplay != nullptr) web::shownDisplay->laidOut(width, height);
}

// The page asks for the picture as the canvas shows it (page.js's picture()).
extern "C" EMSCRIPTEN_KEEPALIVE void web_display_mirror() {
  web::Mirror& kept = web::mirror();
  if (kept.wanted) return;
  kept.wanted = true;
  kept.pixels.assign(static_cast<std::size_t>(console::kScreenWidth) * console::kScreenHeight * 4,
                     0);
  const console::Image& image =
      web::shownDisplay != nullptr ? web::shownDisplay->shown() : web::blackPicture();
  kept.put(image, console::Area::whole(), web::mappedPalette());
}
