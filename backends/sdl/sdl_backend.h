// The SDL2 back-end: a real window (full-screen by default), real key events and real sound.
//
// Parts, one file each: sdl_display (the window and its presents), sdl_keys (key events into key
// texts), sdl_audio (the sound device). Alt+Enter toggles between full-screen and a resizable
// window and never reaches the program. Closing the window, SIGINT, SIGTERM and SIGHUP request a
// quit; so does a lost connection to the display, which ends the program with exit code 1 and a
// line that says so. Without a sound device the program runs silent (one line on standard error
// says so) and keeps its timing; the sound device's set-up and teardown never hold the program up.
#pragma once

#include <memory>
#include <string>

#include "backends/windowing/picture_placement.h"
#include "console/backend.h"

namespace sdl {

using console::Backend;
using console::KeySource;
using console::KeyText;
using console::Screen;
using console::ToneDriver;
using windowing::Scaling;

class SdlBackend final : public Backend {
 public:
  struct Options {
    bool fullScreen = true;
    Scaling scaling = Scaling::fill;  // how the picture is scaled into the window
  };
  // `keys`, when given, replaces the keyboard (standard input that is a file or a pipe). Null,
  // with the reason in `error`, when no display can be had.
  static std::unique_ptr<SdlBackend> create(const Options& options, std::unique_ptr<KeySource> keys,
                                            std::string& error);
  ~SdlBackend() override;

  void openDisplay() override;
  void show(const Screen& screen) override;
  KeyText takeKey() override;
  bool inputEnded() const override;
  bool quitRequested() const override;
  console::ProgramEnd quitEnding() const override;
  void idle() override;
  bool idleUntil(std::uint64_t tick) override;
  ToneDriver& toneDriver() override;
  void restore() override;
  // True after restore() when the sound system did not answer in time and was left behind: the
  // process must end without waiting for anything (std::_Exit).
  bool soundLeftBehind() const;

  class Impl;

 private:
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdl
