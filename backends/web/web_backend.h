// The web back-end: the drill in a browser tab. The page's canvas is the display, its key events
// the keyboard, an audio worklet the voice; the program runs on the page's main thread and gives
// the page back to the browser whenever it waits (the build's ASYNCIFY unwinds and rewinds it).
//
// Parts, one file each: web_display (the canvas and its presents), web_keys (key events into key
// texts), web_audio (the tone player on the audio clock), web_voice (the voice in
// the worklet, a module of its own). The page itself (start control, scaling, full screen, the
// audio context) is page/page.js. Nothing ends the program from outside: closing the tab ends the
// page with it.
#pragma once

#include "backends/web/web_audio.h"
#include "backends/web/web_display.h"
#include "backends/web/web_keys.h"
#include "console/backend.h"

namespace web {

using console::KeyText;
using console::Screen;
using console::ToneDriver;

class WebBackend final : public console::Backend {
 public:
  ~WebBackend() override { restore(); }

  void openDisplay() override { display_.open(); }
  void show(const Screen& screen) override { display_.show(screen); }
  KeyText takeKey() override;
  bool inputEnded() const override { return keyboard_.ended(); }
  bool quitRequested() const override { return false; }
  void idle() override;
  bool idleUntil(std::uint64_t tick) override;
  ToneDriver& toneDriver() override { return tones_; }
  void restore() override { display_.close(); }

 private:
  // Gives the page back to the browser for at most `milliseconds`, or until a key, the worklet or
  // (while the program draws) the next frame wakes it; only for a moment when the coming pass is
  // to be shown halfway through. True when a key waits afterwards.
  bool sleep(double milliseconds);
  // A key from the keyboard into the one type-ahead buffer; a full buffer refuses it with the bell.
  void type(const KeyText& key);

  console::Keyboard keyboard_;
  WebKeys keys_{[this](const KeyText& key) { type(key); }};
  WebDisplay display_;
  WebToneDriver tones_;
};

}  // namespace web
