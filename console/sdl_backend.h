// The SDL2 back-end: a real window (full-screen by default), real key events and real sound.
//
// The 640x480 image is scaled by the largest whole factor that fits and centred on black; Alt+Enter
// toggles between full-screen and a resizable window and never reaches the program. Closing the
// window, SIGINT, SIGTERM and SIGHUP end the program. Without a sound device the program runs
// silent (one line on standard error says so) and keeps its timing.
#pragma once

#include <memory>
#include <string>

#include "console/backend.h"

namespace console {

class SdlBackend final : public Backend {
 public:
  struct Options {
    bool fullScreen = true;
  };
  // Null, with the reason in `error`, when no display can be had.
  static std::unique_ptr<SdlBackend> create(const Options& options, std::string& error);
  ~SdlBackend() override;

  void openDisplay() override;
  void show(const Screen& screen) override;
  void pumpKeys(TypeAhead& typeAhead) override;
  bool quitRequested() const override;
  void idle() override;
  ToneDriver& toneDriver() override;
  void restore() override;

  class Impl;

 private:
  explicit SdlBackend(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace console
