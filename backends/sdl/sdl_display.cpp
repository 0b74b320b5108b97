// The SDL window: opening, full-screen switching, and the presents of the changed rectangle at
// the moments the present pacer chooses.
#include "backends/sdl/sdl_display.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "backends/sdl/sdl_errors.h"

namespace sdl {

using console::kPalette;
using console::kScreenHeight;
using console::kScreenWidth;
using console::Rgb;
using windowing::PixelTarget;
using windowing::writePicture;

namespace {

// The desktop's bounds on the display that holds `window` (the first display without one).
SDL_Rect desktopBounds(SDL_Window* window) {
  const int display = window != nullptr ? std::max(0, SDL_GetWindowDisplayIndex(window)) : 0;
  SDL_Rect bounds{0, 0, kScreenWidth, kScreenHeight};
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) bounds = {0, 0, desktop.w, desktop.h};
  SDL_GetDisplayBounds(display, &bounds);
  return bounds;
}

}  // namespace

bool SdlDisplay::open(std::string& error) {
  if (window_ != nullptr) return true;
  system_ = WindowSystem::forCurrentDriver();
  SDL_Rect place = desktopBounds(nullptr);
  const Uint32 flags = system_->creationFlags(wish_.wanted());
  if (!wish_.wanted()) {
    windowedSize(place.w, place.h);
    place.x = place.y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
  }
  window_ = SDL_CreateWindow("Логические элементы", place.x, place.y, place.w, place.h, flags);
  if (window_ == nullptr) {
    error = "cannot open the window: " + sdlError();
    return false;
  }
  if (wish_.wanted() && system_->opensFullScreen()) wish_.changed(true);
  if (SDL_GetWindowSurface(window_) == nullptr) {
    error = "cannot draw in the window: " + sdlError();
    return false;
  }
  system_->attach(window_);
  if (!wish_.wanted()) {
    SDL_SetWindowMinimumSize(window_, std::min(kScreenWidth, place.w),
                             std::min(kScreenHeight, place.h));
  }
  showCursor(!wish_.wanted());
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  int rate = 0;
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) rate = mode.refresh_rate;
  // Presents come at most twice a refresh: a change waits half a refresh at the most, so that
  // with the event fetching before it a key is on the display within one refresh.
  pacer_.setInterval(std::chrono::nanoseconds(1'000'000'000 / (rate > 0 ? rate : 60) / 2));
  // The whole window is drawn at the first present, with the first picture in it: a large
  // window is filled and sent once, not first black and then again.
  redrawNeeded_ = true;
  return true;
}

void SdlDisplay::show(const Screen& screen) {
  picture_ = &screen.image();
  changed_.add(screen.lastChange());
  if (window_ != nullptr && pacer_.changed(Clock::now())) present();
}

// One of the pacer's moments passed: a present when it says one is due, or the redraw that a
// window event asked for.
template <typename Passed>
void SdlDisplay::paced(Passed passed) {
  if (window_ == nullptr) return;
  system_->lookAfter(Clock::now());
  if (passed(Clock::now())) {
    present();
  } else {
    presentIfRedrawNeeded();
  }
}

void SdlDisplay::polled(bool keyTaken) {
  paced([&](Clock::time_point now) { return pacer_.polled(now, keyTaken); });
}

SdlDisplay::Clock::time_point SdlDisplay::sleepUntil() const {
  if (window_ == nullptr) return Clock::time_point::max();
  if (redrawNeeded_) return Clock::time_point::min();
  return std::min(pacer_.sleepUntil(), system_->lookAfterBy());
}

void SdlDisplay::woke() {
  paced([&](Clock::time_point now) { return pacer_.woke(now); });
}

void SdlDisplay::serviced() {
  paced([&](Clock::time_point now) { return pacer_.serviced(now); });
}

void SdlDisplay::presentIfRedrawNeeded() {
  if (redrawNeeded_) present();
}

void SdlDisplay::windowEvent(const SDL_WindowEvent& event) {
  if (system_) system_->windowEvent(event);
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      redrawNeeded_ = true;
      break;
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
  if (window_ != nullptr && lostConnection()) {
    // The window went with the connection, and there is nothing to hand back: SDL's destroying
    // of it would wait for ever for the window system's answer.
  } else if (window_ != nullptr) {
    // A full-screen window of the desktop's size leaves the display's mode as it was: destroying
    // it is all that hands the display back.
    showCursor(true);
    if (blankCursor_ != nullptr) SDL_FreeCursor(blankCursor_);
    blankCursor_ = nullptr;
    system_->beforeDestroy();
    SDL_DestroyWindow(window_);
  }
  system_.reset();
  layout_ = PictureLayout(layout_.scaling());
  window_ = nullptr;
}

// Shows the latest picture. Only the window pixels that show the changed rectangle are written
// and sent, so the flickering answer frame costs a few hundred pixels a present, not the window.
void SdlDisplay::present() {
  if (window_ == nullptr) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // renewed after a resize
  if (surface == nullptr) return;
  PixelTarget target{static_cast<std::uint8_t*>(surface->pixels), surface->pitch,
                     surface->format->BytesPerPixel, surface->w, surface->h};
  // The same surface can come back at a new size or pitch: the picture is placed anew whenever
  // any of its shape changes, not only its address.
  const bool placedAnew = layout_.follow(target);
  if (placedAnew || surface->format->format != pixelFormat_) {
    pixelFormat_ = surface->format->format;
    for (int i = 0; i < 16; ++i) {
      mapped_[i] =
          SDL_MapRGB(surface->format, kPalette[i].red, kPalette[i].green, kPalette[i].blue);
    }
  }
  const bool whole = redrawNeeded_ || placedAnew;
  const Placement& placement = layout_.placement();
  ShownPicture::Parts parts;
  if (whole) {
    parts.push_back(Area::whole());
    if (picture_ != nullptr) shown_.showWhole(*picture_);
  } else if (picture_ != nullptr) {
    parts = shown_.changedWithin(*picture_, changed_);
  } else if (!changed_.empty()) {
    parts.push_back(changed_);
  }
  pacer_.presented(Clock::now());
  changed_ = {};
  redrawNeeded_ = false;
  if (parts.empty()) return;

  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  // Locking may move the pixels.
  target.pixels = static_cast<std::uint8_t*>(surface->pixels);
  // Kept in place, as the parts are: a present allocates nothing.
  std::array<SDL_Rect, ShownPicture::kMostParts> sent{};
  int sentCount = 0;
  const SDL_PixelFormat* format = surface->format;
  for (const Area& part : parts) {
    if (picture_ != nullptr) {
      writePicture(*picture_, part, mapped_, layout_, target,
                   [format](Rgb c) { return SDL_MapRGB(format, c.red, c.green, c.blue); });
    }
    const Area covered = placement.covering(part);
    sent[static_cast<std::size_t>(sentCount++)] = {covered.left, covered.top, covered.width(),
                                                   covered.height()};
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    sent[0] = {0, 0, surface->w, surface->h};
    sentCount = 1;
  }
  SDL_UpdateWindowSurfaceRects(window_, sent.data(), sentCount);
}

// Hidden by a pointer of no pixels rather than by SDL_ShowCursor: SDL's Wayland driver crashes
// under some compositors (mutter) when a pointer hidden that way is shown again.
void SdlDisplay::showCursor(bool shown) {
  if (!shown && blankCursor_ == nullptr) {
    static constexpr Uint8 kNoPixels[1] = {0};
    blankCursor_ = SDL_CreateCursor(kNoPixels, kNoPixels, 8, 1, 0, 0);
  }
  SDL_Cursor* wanted = shown ? SDL_GetDefaultCursor() : blankCursor_;
  if (wanted != nullptr) SDL_SetCursor(wanted);
}

// The size of the window: 640x480 times the largest whole factor that fits the desktop, and
// never smaller than 640x480.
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

void SdlDisplay::applyWish(bool settled) {
  if (window_ == nullptr) return;
  const bool asOpened = system_->stillAsOpened();
  if (!wish_.changeDue() && !(asOpened && !wish_.wanted())) return;
  // The first change, from the borderless start, waits until the program has nothing to draw:
  // a window manager may redraw the whole window for it.
  if (wish_.wanted() && asOpened && !settled) return;
  // Nor is the window manager asked before it has mapped the window: a window it does not yet
  // manage is not one whose state it changes.
  if (asOpened && !system_->shown()) return;
  WindowSystem::Frame frame{.desktop = desktopBounds(window_)};
  windowedSize(frame.width, frame.height);
  frame.minimumWidth = std::min(kScreenWidth, frame.desktop.w);
  frame.minimumHeight = std::min(kScreenHeight, frame.desktop.h);
  if (wish_.wanted()) {
    wish_.changed(system_->makeFullScreen(frame));
    if (wish_.applied()) showCursor(false);
  } else {
    if (!system_->makeWindowed(frame)) {
      wish_.changed(false);
      return;
    }
    wish_.changed(true);
    showCursor(true);
  }
  redrawNeeded_ = true;
}

}  // namespace sdl
