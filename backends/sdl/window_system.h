// How the window's state reaches the window system, chosen once when the display opens: SDL's own
// calls, or on an X display the window's X11 side where SDL's calls would wait for an answer that
// may never come. SdlDisplay decides what the window should be (full screen or a window, and
// when); a WindowSystem says so to the window system and keeps what it knows of the window:
// whether it has shown, and whether it is still the borderless window it opened as.
//
// Sections: the interface, SDL's own calls, the Wayland side, the X11 side.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backends/sdl/x11_window.h"

namespace sdl {

// --- The interface -----------------------------------------------------------------------------

class WindowSystem {
 public:
  using Clock = std::chrono::steady_clock;

  // What a change to a window needs: the desktop's bounds, and the window's size and smallest
  // size.
  struct Frame {
    SDL_Rect desktop{};
    int width = 0;
    int height = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
  };

  // The window system of SDL's current video driver.
  static std::unique_ptr<WindowSystem> forCurrentDriver();

  virtual ~WindowSystem() = default;

  // The flags to create the window with: full screen, or a resizable window.
  virtual Uint32 creationFlags(bool fullScreen) = 0;
  // True when a window created so for full screen is full-screen already.
  virtual bool opensFullScreen() const = 0;
  // The window was created: shows it (asked; the answer comes as a window event).
  virtual void attach(SDL_Window* window) = 0;
  // A window event (SDL_WINDOWEVENT).
  virtual void windowEvent(const SDL_WindowEvent& event) = 0;
  // True once the window has shown.
  virtual bool shown() const = 0;
  // True while the window is still the borderless one it opened as, made neither full-screen nor
  // a window since: its first change waits until it has shown.
  virtual bool stillAsOpened() const = 0;
  // Until when the program may sleep before the window needs looking after; max when never.
  virtual Clock::time_point lookAfterBy() const = 0;
  // Looks after the window: a show that was lost is asked for again.
  virtual void lookAfter(Clock::time_point now) = 0;
  // The changes, asked for. False when the window system refused one.
  virtual bool makeFullScreen(const Frame& frame) = 0;
  virtual bool makeWindowed(const Frame& frame) = 0;
  // Before the window is destroyed.
  virtual void beforeDestroy() = 0;
  // Once the connection to the window system was lost, the line that says so: the program ends
  // (exit code 1), and the window system is then touched no more than handing the window back
  // needs.
  virtual std::optional<std::string> lostConnection() const = 0;
};

// --- SDL's own calls ---------------------------------------------------------------------------

// Every change through SDL. On Wayland the window opens in full screen at once (the switch only
// sends a request there); elsewhere it opens borderless over the desktop and shows at once.
class SdlWindowSystem : public WindowSystem {
 public:
  explicit SdlWindowSystem(bool opensFullScreen) : opensFullScreen_(opensFullScreen) {}

  Uint32 creationFlags(bool fullScreen) override;
  bool opensFullScreen() const override { return opensFullScreen_; }
  void attach(SDL_Window* window) override;
  void windowEvent(const SDL_WindowEvent&) override {}
  bool shown() const override { return true; }
  bool stillAsOpened() const override { return asOpened_; }
  Clock::time_point lookAfterBy() const override { return Clock::time_point::max(); }
  void lookAfter(Clock::time_point) override {}
  bool makeFullScreen(const Frame& frame) override;
  bool makeWindowed(const Frame& frame) override;
  void beforeDestroy() override {}
  std::optional<std::string> lostConnection() const override { return std::nullopt; }

 protected:
  SDL_Window* window_ = nullptr;
  bool asOpened_ = false;  // borderless as it opened, not yet changed

 private:
  // A framed, resizable window of the frame's size, at least its smallest, centred.
  void frameWindow(const Frame& frame);
  const bool opensFullScreen_;
};

// --- The Wayland side --------------------------------------------------------------------------

// SDL's own calls, and the lost connection noticed: when the compositor goes away, SDL reports
// it as a quit (as if the window had been closed), and only the connection's error tells the two
// apart. The error is read through the Wayland client library that SDL has loaded.
class WaylandWindowSystem final : public SdlWindowSystem {
 public:
  WaylandWindowSystem() : SdlWindowSystem(true) {}

  void attach(SDL_Window* window) override;
  std::optional<std::string> lostConnection() const override;

 private:
  void* display_ = nullptr;               // the window's wl_display
  int (*displayError_)(void*) = nullptr;  // wl_display_get_error, where SDL loaded it
  std::string name_;                      // the display's name, for the line
};

// --- The X11 side ------------------------------------------------------------------------------

// On X11 the window is created unmapped and mapped through Xlib: SDL's own showing waits for the
// window to be mapped, for ever where a window manager that is starting up has lost the request
// (the program would hang on a black screen, deaf to every key); the map is asked for again now
// and then until the window shows. Where no window manager runs, the changes go through Xlib too,
// asked for and waited for by no one (SDL's switch would wait 100 ms for an answer that never
// comes), and the window takes the keyboard focus itself. Where one runs, SDL's own switch asks
// it, as the window manager expects to be asked: Xlib's changes made behind SDL's back leave
// SDL's view of the window stale, and a compositing window manager (mutter) then goes on showing
// the old frame's picture.
class X11WindowSystem final : public SdlWindowSystem {
 public:
  // Asks SDL for no graphics driver (the picture goes into the window's own pixels), and keeps
  // Xlib from ending the process when the connection to the X server is lost: once the window
  // has its X11 side, the loss is reported by lostConnection().
  X11WindowSystem();

  Uint32 creationFlags(bool fullScreen) override;
  void attach(SDL_Window* window) override;
  void windowEvent(const SDL_WindowEvent& event) override;
  bool shown() const override { return shown_; }
  Clock::time_point lookAfterBy() const override;
  void lookAfter(Clock::time_point now) override;
  bool makeFullScreen(const Frame& frame) override;
  bool makeWindowed(const Frame& frame) override;
  void beforeDestroy() override;
  std::optional<std::string> lostConnection() const override { return X11Window::lostConnection(); }

 private:
  static constexpr std::chrono::milliseconds kMapAskedAgainAfter{1000};
  bool throughXlib() const { return x11_ && !x11_->hasWindowManager(); }

  std::unique_ptr<X11Window> x11_;  // null where the build has no Xlib
  bool shown_ = false;              // mapped once (asked for, and waited for by no one)
  Clock::time_point mapAskedAt_{};  // when the window's map was asked for last
};

}  // namespace sdl
