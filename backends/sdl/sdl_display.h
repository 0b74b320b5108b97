// The display of the SDL back-end: one window, full-screen on the desktop by default, showing the
// 640x480 picture scaled by the largest whole factor that fits and centred on black. The picture
// goes straight into the window's own pixels (no graphics driver is loaded), and only the
// rectangle that changed is converted and sent.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>

#include "console/screen.h"

namespace console {

class SdlDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SdlDisplay(bool fullScreen) : fullScreen_(fullScreen) {}
  ~SdlDisplay() { close(); }
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Opens the window and shows black; false with the reason when it cannot.
  bool open(std::string& error);
  bool isOpen() const { return window_ != nullptr; }
  // The screen changed. Its image is read at the next present; the screen outlives the display's
  // use of it (the console hands the display back before the screen goes).
  void show(const Screen& screen);
  // True while a change waits to be presented.
  bool pending() const { return pending_; }
  // Presents a pending change once its present is due (at most twice a refresh), and the whole
  // window after it was exposed or resized.
  void presentIfDue();
  // A window event (SDL_WINDOWEVENT) other than a close.
  void windowEvent(const SDL_WindowEvent& event);
  // Alt+Enter: full-screen to a window of a whole multiple of 640x480, and back.
  void toggleFullScreen();
  // Gives the window back: leaves full-screen, shows the pointer, destroys the window.
  void close();

 private:
  void present();
  bool changedRectangle(SDL_Rect& changed) const;
  void drawScaled(SDL_Surface* surface, const SDL_Rect& r, int x0, int y0, int factor);
  void drawThroughStaging(SDL_Surface* surface, const SDL_Rect& target);
  static SDL_Rect fittedRectangle(int width, int height);
  void windowedSize(int& width, int& height) const;

  bool fullScreen_;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;   // the window's pixels as last presented to
  SDL_Surface* staging_ = nullptr;   // for windows the picture is drawn into by SDL
  std::array<Uint32, 16> mapped_{};  // the palette in the window's pixel format
  const Image* picture_ = nullptr;   // the image the console showed last
  Image shown_{};                    // what the window shows
  bool pending_ = false;             // the picture may differ from what the window shows
  bool redrawNeeded_ = false;        // the whole window must be drawn again
  Clock::time_point lastPresent_{};
  std::chrono::nanoseconds presentInterval_{1'000'000'000 / 120};
};

}  // namespace console
