// The web back-end's keys and its sleeps, which give the page back to the browser.
#include "backends/web/web_backend.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace web {

namespace {

// Gives the page back to the browser: the program's stack is unwound (ASYNCIFY) and rewound when
// the page's sleep ends, after `milliseconds` or at an event that wakes it (page.js).
// clang-format off
EM_JS(void, web_sleep, (double milliseconds, int untilFrames), {
  return Asyncify.handleSleep(function(wakeUp) {
    LogicTrainerPage.sleep(milliseconds, untilFrames, wakeUp);
  });
});
// clang-format on

// A prompt with nothing to do sleeps until a key comes, looking again this often.
constexpr double kQuietSleep = 500;
// While the program draws, until its frames have been painted: at the longest (a tab in the
// background paints none). Longer than kRepeatFrames frames of the usual display.
constexpr double kFrameSleep = 100;
// A loop that only redraws the same states (the flickering answer frame) runs again after this
// many frames: each state stays on the canvas as long (a fifteenth of a second at 60 frames a
// second, so that the frame still changes colour 15 times a second), and the page wakes, puts a
// picture and has a frame painted as many times less often. A key that changes the screen makes
// the next wait one frame again.
constexpr int kRepeatFrames = 4;

}  // namespace

KeyText WebBackend::takeKey() {
  keys_.pump();
  KeyText key = keyboard_.take();
  display_.polled(!key.empty());
  return key;
}

void WebBackend::idle() {
  if (!sleep(kQuietSleep)) display_.woke();
}

bool WebBackend::idleUntil(std::uint64_t tick) {
  keys_.pump();
  display_.serviced();
  sleep(tones_.sleepBefore(tick));
  return true;
}

bool WebBackend::sleep(double milliseconds) {
  if (display_.presentArmed()) {
    // The coming pass is to be shown halfway through: the page is given back only for a moment.
    web_sleep(0, 0);
  } else {
    // While the program draws (or a change waits to be put) it runs again at the next frame.
    const bool drawing = display_.takeChangedSinceSleep() || display_.pending();
    const int frames = !drawing ? 0 : display_.repeatsLastSleep() ? kRepeatFrames : 1;
    web_sleep(drawing && milliseconds > kFrameSleep ? kFrameSleep : milliseconds, frames);
  }
  // Woken by a key: the pass that takes it is shown whole, with the key's change.
  keys_.pump();
  const bool keyWaiting = !keyboard_.typeAhead().empty();
  if (keyWaiting) display_.keyWaiting();
  return keyWaiting;
}

void WebBackend::type(const KeyText& key) {
  if (!keyboard_.press(key)) tones_.ringBell();
}

}  // namespace web
