#include "backends/web/web_backend.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

namespace console {

namespace {

// Gives the page back to the browser: the program's stack is unwound (ASYNCIFY) and rewound when
// the page's sleep ends, after `milliseconds` or at an event that wakes it (page.js).
// clang-format off
EM_JS(void, web_sleep, (double milliseconds, int untilFrame), {
  return Asyncify.handleSleep(function(wakeUp) {
    LogicTrainerPage.sleep(milliseconds, untilFrame !== 0, wakeUp);
  });
});
// clang-format on

// A prompt with nothing to do sleeps until a key comes, looking again this often.
constexpr double kQuietSleep = 500;
// While the program draws, until the next frame: at the longest (a tab in the background paints
// none).
constexpr double kFrameSleep = 50;

}  // namespace

WebBackend::WebBackend()
    : tones_(
          [this] {
            keys_.pump();
            return true;
          },
          [this](double milliseconds) { sleep(milliseconds); }) {}

KeyText WebBackend::takeKey() {
  keys_.pump();
  return keyboard_.take();
}

void WebBackend::idle() {
  sleep(kQuietSleep);
}

void WebBackend::sleep(double milliseconds) {
  display_.beforeSleep();
  // While the program draws (or a change waits to be put) it runs again at the next frame.
  const bool drawing = display_.takeChangedSinceSleep() || display_.pending();
  web_sleep(drawing && milliseconds > kFrameSleep ? kFrameSleep : milliseconds, drawing ? 1 : 0);
}

void WebBackend::type(const KeyText& key) {
  if (!keyboard_.press(key)) tones_.ringBell();
}

}  // namespace console
