#include "backends/sdl/window_system.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>
#include <string_view>

#include "backends/sdl/sdl_errors.h"

namespace sdl {

std::unique_ptr<WindowSystem> WindowSystem::forCurrentDriver() {
  const char* current = SDL_GetCurrentVideoDriver();
  const std::string_view driver = current != nullptr ? current : "";
  if (driver == "x11") return std::make_unique<X11WindowSystem>();
  if (driver == "wayland") return std::make_unique<WaylandWindowSystem>();
  return std::make_unique<SdlWindowSystem>(false);
}

// --- SDL's own calls ---------------------------------------------------------------------------

Uint32 SdlWindowSystem::creationFlags(bool fullScreen) {
  if (fullScreen && opensFullScreen_) return SDL_WINDOW_SHOWN | SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Borderless over the whole desktop: shown at once, with no window manager to wait for.
  asOpened_ = fullScreen;
  return SDL_WINDOW_SHOWN | (fullScreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE);
}

void SdlWindowSystem::attach(SDL_Window* window) {
  window_ = window;
}

void SdlWindowSystem::frameWindow(const Frame& frame) {
  SDL_SetWindowBordered(window_, SDL_TRUE);
  SDL_SetWindowResizable(window_, SDL_TRUE);
  SDL_SetWindowMinimumSize(window_, frame.minimumWidth, frame.minimumHeight);
  SDL_SetWindowSize(window_, frame.width, frame.height);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

bool SdlWindowSystem::makeFullScreen(const Frame& frame) {
  // SDL keeps the window's size and frame from before the switch for the way back: from the
  // borderless start they are made the window's first, or the way back would give a borderless
  // window of the screen's size, which a window manager (mutter) takes for a full-screen one and
  // keeps so.
  if (asOpened_) frameWindow(frame);
  asOpened_ = false;
  return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

bool SdlWindowSystem::makeWindowed(const Frame& frame) {
  asOpened_ = false;
  if ((SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0 &&
      SDL_SetWindowFullscreen(window_, 0) != 0) {
    return false;
  }
  frameWindow(frame);
  return true;
}

// --- The Wayland side --------------------------------------------------------------------------

void WaylandWindowSystem::attach(SDL_Window* window) {
  SdlWindowSystem::attach(window);
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND) {
    return;
  }
  display_ = info.info.wl.display;
  // The library as SDL loaded it (or as the program was linked with it): never loaded anew.
  void* library = dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (library != nullptr) {
    displayError_ = reinterpret_cast<int (*)(void*)>(dlsym(library, "wl_display_get_error"));
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  name_ = name != nullptr && *name != '\0' ? name : "wayland-0";
#endif
}

std::optional<std::string> WaylandWindowSystem::lostConnection() const {
  if (display_ == nullptr || displayError_ == nullptr || displayError_(display_) == 0) {
    return std::nullopt;
  }
  return lostDisplayLine(name_.c_str());
}

// --- The X11 side ------------------------------------------------------------------------------

X11WindowSystem::X11WindowSystem() : SdlWindowSystem(false) {
  // The picture goes straight into the window's own pixels: no graphics driver is loaded.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  X11Window::watchConnections();
}

Uint32 X11WindowSystem::creationFlags(bool fullScreen) {
  return (SdlWindowSystem::creationFlags(fullScreen) & ~Uint32{SDL_WINDOW_SHOWN}) |
         SDL_WINDOW_HIDDEN;
}

void X11WindowSystem::attach(SDL_Window* window) {
  SdlWindowSystem::attach(window);
  x11_ = X11Window::of(window);
  if (x11_) {
    x11_->map();
    mapAskedAt_ = Clock::now();
  } else {
    SDL_ShowWindow(window);
    shown_ = true;
  }
}

void X11WindowSystem::windowEvent(const SDL_WindowEvent& event) {
  if (event.event == SDL_WINDOWEVENT_SHOWN) {
    shown_ = true;
    // Where no window manager gives it, the window takes the keyboard focus itself: after a
    // program that held it has ended, the X server leaves it with no window at all.
    if (x11_) x11_->takeFocus();
  } else if (event.event == SDL_WINDOWEVENT_EXPOSED) {
    shown_ = true;
  }
}

X11WindowSystem::Clock::time_point X11WindowSystem::lookAfterBy() const {
  if (shown_ || !x11_) return Clock::time_point::max();
  return mapAskedAt_ + kMapAskedAgainAfter;
}

void X11WindowSystem::lookAfter(Clock::time_point now) {
  if (shown_ || !x11_ || now < mapAskedAt_ + kMapAskedAgainAfter) return;
  x11_->map();
  mapAskedAt_ = now;
}

bool X11WindowSystem::makeFullScreen(const Frame& frame) {
  if (!throughXlib()) return SdlWindowSystem::makeFullScreen(frame);
  asOpened_ = false;
  x11_->makeFullScreen(frame.desktop);
  x11_->takeFocus();
  return true;
}

bool X11WindowSystem::makeWindowed(const Frame& frame) {
  if (!throughXlib()) return SdlWindowSystem::makeWindowed(frame);
  asOpened_ = false;
  x11_->makeWindowed(frame.desktop, frame.width, frame.height, frame.minimumWidth,
                     frame.minimumHeight);
  return true;
}

void X11WindowSystem::beforeDestroy() {
  if (x11_) x11_->unmapWhereNoWindowManager();
  x11_.reset();
}

}  // namespace sdl
