// The display of the SDL back-end: one window showing the 640x480 picture, as large as the window
// allows with its shape kept (or by whole factors only, as asked: see picture_placement), centred
// on black. The picture goes straight into the window's own pixels where SDL has them (X11; no
// graphics driver is loaded): only the rectangle the drawing changed is looked up in the palette
// and sent, in whatever pixel size the display has.
//
// Full-screen by default: on X11 the window opens borderless at the desktop's size, which shows
// the first picture at once, and is made full-screen once the program first waits with nothing
// to draw; on Wayland it opens in full screen. Alt+Enter toggles between full-screen and a
// resizable window of at least 640x480; toggles coalesce, and the window is changed at most once
// per batch of events, to the last state asked for. How each change reaches the window system
// (SDL's own calls, or Xlib where they would wait) is the window system's (window_system).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "backends/sdl/window_system.h"
#include "backends/windowing/picture_writer.h"
#include "backends/windowing/present_pacer.h"
#include "backends/windowing/window_events.h"
#include "console/screen.h"

namespace sdl {

using console::Area;
using console::Image;
using console::Screen;
using windowing::FullScreenWish;
using windowing::MappedPalette;
using windowing::PictureLayout;
using windowing::Placement;
using windowing::PresentPacer;
using windowing::Scaling;
using windowing::ShownPicture;

class SdlDisplay {
 public:
  using Clock = PresentPacer::Clock;

  SdlDisplay(bool fullScreen, Scaling scaling) : wish_(fullScreen, false), layout_(scaling) {}
  ~SdlDisplay() { close(); }
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Opens the window and shows black; false with the reason when it cannot.
  bool open(std::string& error);
  bool isOpen() const { return window_ != nullptr; }

  // --- The picture and when it is presented (see PresentPacer) ---
  // One drawing operation changed the screen (its area is the screen's last change). The screen
  // outlives the display's use of it.
  void show(const Screen& screen);
  // The program polled the keyboard; `keyTaken` when the poll returned a key.
  void polled(bool keyTaken);
  // Until when the program may sleep after a poll that found no key.
  Clock::time_point sleepUntil() const;
  // The program woke from that sleep.
  void woke();
  // A wait (sound playing) looks after the window.
  void serviced();

  // --- Window events ---
  // A window event (SDL_WINDOWEVENT) other than a close.
  void windowEvent(const SDL_WindowEvent& event);
  // Alt+Enter: only notes the wish; applyWish() changes the window.
  void toggleFullScreen() { wish_.toggle(); }
  // Changes the window to the last state asked for, after a batch of events. The first change
  // to full-screen waits for `settled` (the program waits with nothing to draw).
  void applyWish(bool settled);
  // Gives the window back: shows the pointer, destroys the window.
  void close();
  // Once the connection to the window system was lost, the line that says so (see WindowSystem).
  std::optional<std::string> lostConnection() const {
    return system_ ? system_->lostConnection() : std::nullopt;
  }

 private:
  template <typename Passed>
  void paced(Passed passed);
  void present();
  void presentIfRedrawNeeded();
  void windowedSize(int& width, int& height) const;
  // The mouse pointer over the window shown or hidden (hidden in full screen).
  void showCursor(bool shown);

  FullScreenWish wish_;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<WindowSystem> system_;  // how its changes reach the window system
  SDL_Cursor* blankCursor_ = nullptr;     // the pointer of no pixels that hides it (full screen)
  PictureLayout layout_;                  // where the picture lies in the window's pixels
  Uint32 pixelFormat_ = 0;                // the window's pixel format, as mapped_ was made for
  MappedPalette mapped_{};                // the palette in the window's pixel format
  const Image* picture_ = nullptr;        // the image the console showed last
  ShownPicture shown_;                    // the picture as the window shows it
  Area changed_;                          // of the picture, since the last present
  bool redrawNeeded_ = false;             // the whole window must be drawn again
  PresentPacer pacer_{std::chrono::nanoseconds(1'000'000'000 / 120)};
};

}  // namespace sdl
