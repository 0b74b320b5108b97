// The canvas of the web page: the changed rectangle converted to RGBA and put, at most once a
// frame.
#include "backends/web/web_display.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>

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

}  // namespace

WebDisplay::WebDisplay() : rgba_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 4, 0) {
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = kPalette[i];
    // Little-endian: the bytes in memory are red, green, blue, alpha.
    palette_[i] =
        0xFF000000u | (std::uint32_t{c.blue} << 16) | (std::uint32_t{c.green} << 8) | c.red;
  }
  for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
}

void WebDisplay::open() {
  if (open_) return;
  open_ = true;
  shown_.fill(0);
  atLastSleep_.fill(0);
  web_display_open();
}

void WebDisplay::show(const Screen& screen) {
  picture_ = &screen.image();
  pending_ = true;
  changedSinceSleep_ = true;
  ++changesThisPass_;
  if (open_ && !holding_ && halfwayTurn_ && !halfwayTaken_ &&
      changesThisPass_ >= std::max(1, changesLastPass_ / 2) && web_display_frame() >= 0) {
    put();
    halfwayTaken_ = true;
  }
}

void WebDisplay::beforeSleep() {
  holding_ = false;
  changesLastPass_ = changesThisPass_;
  changesThisPass_ = 0;
  if (open_ && pending_ && web_display_frame() >= 0) put();
  // The passes take turns: one shown halfway, the next as it ends.
  halfwayTurn_ = !halfwayTaken_;
  halfwayTaken_ = false;
}

bool WebDisplay::repeatsLastSleep() {
  if (picture_ == nullptr) return false;
  const bool same = *picture_ == atLastSleep_;
  if (!same) atLastSleep_ = *picture_;
  return same;
}

void WebDisplay::close() {
  if (!open_) return;
  open_ = false;
  pending_ = false;
  picture_ = nullptr;
  web_display_close();
}

void WebDisplay::put() {
  pending_ = false;
  if (picture_ == nullptr) return;
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* now = picture_->data() + y * kScreenWidth;
    std::uint8_t* before = shown_.data() + y * kScreenWidth;
    if (std::memcmp(now, before, kScreenWidth) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int first = 0;
    while (now[first] == before[first]) ++first;
    int last = kScreenWidth - 1;
    while (now[last] == before[last]) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    auto* row = reinterpret_cast<std::uint32_t*>(rgba_.data()) + y * kScreenWidth;
    for (int x = first; x <= last; ++x) row[x] = palette_[now[x] & 15];
    std::memcpy(before + first, now + first, static_cast<std::size_t>(last - first + 1));
  }
  if (bottom < 0) return;
  web_display_put(rgba_.data(), left, top, right - left + 1, bottom - top + 1);
}

}  // namespace web
