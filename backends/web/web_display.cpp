// The canvas of the web page: the changed rectangle converted to RGBA and put when the present
// pacer says, on the clock of the frames the browser has painted; not put when its pixels are
// what the canvas shows already.
#include "backends/web/web_display.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>

namespace web {

using console::kPalette;
using console::kScreenHeight;
using console::kScreenWidth;
using console::Rgb;

namespace {

// The page's side (page.js).
// clang-format off
EM_JS(void, web_display_open, (), { LogicTrainerPage.openDisplay(); });
// clang-format on
// clang-format off
EM_JS(void, web_display_put, (const std::uint8_t* rgba, int x, int y, int width, int height),
      { LogicTrainerPage.put(rgba, x, y, width, height); });
// clang-format on
// clang-format off
EM_JS(void, web_display_close, (), { LogicTrainerPage.closeDisplay(); });
// clang-format on
// -1 while the picture put last waits for its frame (a new one would replace it unseen);
// 0 or 1 once it has been painted.
// clang-format off
EM_JS(int, web_display_frame, (), { return LogicTrainerPage.frameState(); });
// clang-format on

// The frames painted of the pictures put, counted as the page reports them; the black canvas
// counts as one, so that the first picture may go at once.
std::int64_t framesPainted = 1;
bool awaitingPaint = false;

// FNV-1a over the pixels of `area`.
std::uint64_t digestOf(const Image& image, const Area& area) {
  std::uint64_t digest = 1469598103934665603ull;
  for (int y = area.top; y <= area.bottom; ++y) {
    const std::uint8_t* row = image.data() + y * kScreenWidth;
    for (int x = area.left; x <= area.right; ++x) {
      digest = (digest ^ row[x]) * 1099511628211ull;
    }
  }
  return digest;
}

}  // namespace

WebDisplay::WebDisplay() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 0) {
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = kPalette[i];
    // Little-endian: the bytes in memory are red, green, blue, alpha.
    palette_[i] =
        0xFF000000u | (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
  }
  blankPixels();
}

void WebDisplay::blankPixels() {
  auto* pixels = reinterpret_cast<std::uint32_t*>(rgba_.data());
  std::fill(pixels, pixels + static_cast<std::size_t>(kScreenWidth) * kScreenHeight, palette_[0]);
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
  blankPixels();
  web_display_open();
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
  const std::uint64_t digest = digestOf(*picture_, drawn);
  const bool same = drawn == drawnBeforeSleep_ && digest == digest_;
  drawnBeforeSleep_ = drawn;
  digest_ = digest;
  return same;
}

void WebDisplay::close() {
  if (!open_) return;
  open_ = false;
  picture_ = nullptr;
  changed_ = {};
  blankPixels();
  web_display_close();
}

void WebDisplay::put() {
  const Area area = changed_;
  changed_ = {};
  if (picture_ == nullptr || area.empty()) {
    pacer_.presented(now());
    return;
  }
  bool differs = false;
  for (int y = area.top; y <= area.bottom; ++y) {
    const std::uint8_t* from = picture_->data() + y * kScreenWidth;
    auto* row = reinterpret_cast<std::uint32_t*>(rgba_.data()) + y * kScreenWidth;
    for (int x = area.left; x <= area.right; ++x) {
      const std::uint32_t pixel = palette_[from[x] & 15];
      differs = differs || row[x] != pixel;
      row[x] = pixel;
    }
  }
  // Drawn over with what the canvas shows already: nothing to put, no frame to paint. Nothing was
  // presented either: the pacer still waits to show the loop's next state. (Its clock counts the
  // frames painted of pictures put; taken as presented, a present would never again be due.)
  if (!differs) return;
  pacer_.presented(now());
  web_display_put(rgba_.data(), area.left, area.top, area.width(), area.height());
  awaitingPaint = true;
}

}  // namespace web
