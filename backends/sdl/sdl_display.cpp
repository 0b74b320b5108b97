#include "backends/sdl/sdl_display.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "backends/sdl/sdl_errors.h"

namespace console {

namespace {

void copyRectangle(const Image& from, Image& to, const SDL_Rect& r) {
  for (int y = r.y; y < r.y + r.h; ++y) {
    std::memcpy(to.data() + y * kScreenWidth + r.x, from.data() + y * kScreenWidth + r.x, r.w);
  }
}

}  // namespace

bool SdlDisplay::open(std::string& error) {
  if (window_ != nullptr) return true;
  Uint32 flags = SDL_WINDOW_SHOWN;
  int width = kScreenWidth;
  int height = kScreenHeight;
  if (fullScreen_) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The window covers the desktop even where no window manager makes it full-screen.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
      width = desktop.w;
      height = desktop.h;
    }
  } else {
    flags |= SDL_WINDOW_RESIZABLE;
    windowedSize(width, height);
  }
  window_ = SDL_CreateWindow("Логические элементы", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  if (window_ == nullptr) {
    error = "cannot open the window: " + sdlError();
    return false;
  }
  if (SDL_GetWindowSurface(window_) == nullptr) {
    error = "cannot draw in the window: " + sdlError();
    return false;
  }
  SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  int rate = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) rate = mode.refresh_rate;
  // Presents come at most twice a refresh: a change waits half a refresh at the most, so that
  // with the event fetching before it a key is on the display within one refresh.
  presentInterval_ = std::chrono::nanoseconds(1'000'000'000 / (rate > 0 ? rate : 60) / 2);
  redrawNeeded_ = true;
  present();
  return true;
}

void SdlDisplay::show(const Screen& screen) {
  picture_ = &screen.image();
  pending_ = true;
  presentIfDue();
}

void SdlDisplay::windowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_RESTORED:
      redrawNeeded_ = true;
      break;
    default:
      break;
  }
}

void SdlDisplay::close() {
  picture_ = nullptr;
  if (window_ != nullptr) {
    if (fullScreen_) SDL_SetWindowFullscreen(window_, 0);
    SDL_ShowCursor(SDL_ENABLE);
  }
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  staging_ = nullptr;
  surface_ = nullptr;
  window_ = nullptr;
}

void SdlDisplay::presentIfDue() {
  if (window_ == nullptr) return;
  if (redrawNeeded_) {
    present();
    return;
  }
  if (!pending_) return;
  if (Clock::now() - lastPresent_ < presentInterval_) return;
  present();
}

// Shows the latest picture, scaled by the largest whole factor that fits and centred on black.
// Only the rectangle that differs from what the window shows is converted and sent, so the
// flickering answer frame costs a few hundred pixels a refresh, not the whole window.
void SdlDisplay::present() {
  if (window_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // renewed after a resize
  if (surface == nullptr) return;
  const bool whole = redrawNeeded_ || surface != surface_;
  if (surface != surface_) {
    surface_ = surface;
    for (int i = 0; i < 16; ++i) {
      mapped_[i] =
          SDL_MapRGB(surface->format, kPalette[i].red, kPalette[i].green, kPalette[i].blue);
    }
  }
  SDL_Rect changed{0, 0, kScreenWidth, kScreenHeight};
  if (picture_ == nullptr) {
    shown_.fill(0);
  } else if (!whole && !changedRectangle(changed)) {
    pending_ = false;
    return;
  }
  if (picture_ != nullptr) copyRectangle(*picture_, shown_, changed);

  const SDL_Rect target = fittedRectangle(surface->w, surface->h);
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_Rect sent = target;
  if (target.w >= kScreenWidth && surface->format->BytesPerPixel == 4) {
    const int factor = target.w / kScreenWidth;
    sent = {target.x + changed.x * factor, target.y + changed.y * factor, changed.w * factor,
            changed.h * factor};
    drawScaled(surface, changed, target.x, target.y, factor);
  } else {
    // An unusual window format, or a window smaller than the picture: let SDL scale.
    drawThroughStaging(surface, target);
  }
  if (whole) sent = {0, 0, surface->w, surface->h};
  SDL_UpdateWindowSurfaceRects(window_, &sent, 1);
  redrawNeeded_ = false;
  lastPresent_ = Clock::now();
  pending_ = false;
}

// The smallest rectangle that holds every pixel where the picture differs from what the window
// shows; false when they are the same.
bool SdlDisplay::changedRectangle(SDL_Rect& changed) const {
  int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* now = picture_->data() + y * kScreenWidth;
    const std::uint8_t* before = shown_.data() + y * kScreenWidth;
    if (std::memcmp(now, before, kScreenWidth) == 0) continue;
    if (top == kScreenHeight) top = y;
    bottom = y;
    int first = 0;
    while (now[first] == before[first]) ++first;
    int last = kScreenWidth - 1;
    while (now[last] == before[last]) --last;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (bottom < 0) return false;
  changed = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

// Writes the rectangle of the shown picture into a 32-bit window surface, each pixel as a
// factor x factor block, with the picture's top-left corner at (x0, y0).
void SdlDisplay::drawScaled(SDL_Surface* surface, const SDL_Rect& r, int x0, int y0, int factor) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  for (int y = r.y; y < r.y + r.h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                          (y0 + y * factor) * surface->pitch) +
                x0 + r.x * factor;
    const std::uint8_t* source = shown_.data() + y * kScreenWidth + r.x;
    for (int x = 0; x < r.w; ++x) {
      const Uint32 colour = mapped_[source[x] & 15];
      for (int i = 0; i < factor; ++i) *row++ = colour;
    }
    const Uint8* first = reinterpret_cast<const Uint8*>(row - r.w * factor);
    for (int i = 1; i < factor; ++i) {
      std::memcpy(static_cast<Uint8*>(surface->pixels) + (y0 + y * factor + i) * surface->pitch +
                      (x0 + r.x * factor) * 4,
                  first, static_cast<std::size_t>(r.w) * factor * 4);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// Converts the whole shown picture into a 640x480 surface and lets SDL scale it into the window.
void SdlDisplay::drawThroughStaging(SDL_Surface* surface, const SDL_Rect& target) {
  if (staging_ == nullptr) {
    staging_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                              SDL_PIXELFORMAT_ARGB8888);
    if (staging_ == nullptr) return;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    auto* row =
        reinterpret_cast<Uint32*>(static_cast<Uint8*>(staging_->pixels) + y * staging_->pitch);
    const std::uint8_t* source = shown_.data() + y * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Rgb& c = kPalette[source[x] & 15];
      row[x] = 0xFF000000u | (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | c.blue;
    }
  }
  SDL_Rect destination = target;
  SDL_BlitScaled(staging_, nullptr, surface, &destination);
}

SDL_Rect SdlDisplay::fittedRectangle(int width, int height) {
  const int factor = std::min(width / kScreenWidth, height / kScreenHeight);
  int w = kScreenWidth * factor;
  int h = kScreenHeight * factor;
  if (factor < 1) {
    // A window smaller than the picture: shrink it to fit, keeping its shape.
    w = std::min(width, height * kScreenWidth / kScreenHeight);
    h = w * kScreenHeight / kScreenWidth;
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

// The size of the window: 640x480 times the largest whole factor that fits the desktop.
void SdlDisplay::windowedSize(int& width, int& height) const {
  int factor = 1;
  SDL_Rect usable;
  const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) == 0) {
    // Leave room for the window's frame.
    factor = std::max(1, std::min((usable.w - 16) / kScreenWidth, (usable.h - 48) / kScreenHeight));
  }
  width = kScreenWidth * factor;
  height = kScreenHeight * factor;
}

void SdlDisplay::toggleFullScreen() {
  if (window_ == nullptr) return;
  if (fullScreen_) {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return;
    fullScreen_ = false;
    int width = 0;
    int height = 0;
    windowedSize(width, height);
    SDL_SetWindowResizable(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, width, height);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowCursor(SDL_ENABLE);
  } else {
    // Cover the desktop first, for a display without a window manager.
    SDL_DisplayMode desktop;
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
      SDL_Rect bounds{0, 0, desktop.w, desktop.h};
      SDL_GetDisplayBounds(display, &bounds);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    }
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
    fullScreen_ = true;
    SDL_ShowCursor(SDL_DISABLE);
  }
  redrawNeeded_ = true;
}

}  // namespace console
