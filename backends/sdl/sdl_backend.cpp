// The SDL2 back-end: SDL's video and events on the program's thread, the tone player on its own
// real-time thread, the sound device's callback on SDL's audio thread. The window, the event
// queue and the keyboard are used only on the program's thread.
//
// Sections: start (video drivers), keys and events, waiting, end.
#include "backends/sdl/sdl_backend.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "backends/native/message_bus.h"
#include "backends/native/realtime_tone_driver.h"
#include "backends/native/standard_streams.h"
#include "backends/native/termination_signals.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_display.h"
#include "backends/sdl/sdl_errors.h"
#include "backends/sdl/sdl_keys.h"
#include "backends/sdl/sdl_wakeup.h"
#include "backends/windowing/window_events.h"
#include "console/program_end.h"

namespace sdl {

using console::Keyboard;
using console::ProgramEnd;
using native::QuietStandardError;
using native::TerminationSignals;
using windowing::handleEvents;

namespace {

using Clock = std::chrono::steady_clock;

// The most window events handled by one poll or wait: a flood of them (a held key, a storm of
// full-screen toggles) cannot keep the program from its drawing or from ending.
constexpr int kEventsPerPump = 64;

// While the program waits for the tone player the window is looked after at least once a refresh
// (keys into the type-ahead buffer), and when a present falls due.
constexpr std::chrono::milliseconds kLongestService{16};
// A present that is due at once still leaves the processor this long between two looks.
constexpr std::chrono::microseconds kShortestService{500};

// --- Start ---------------------------------------------------------------------------------------

// Without a session bus, D-Bus would start one for the display (its autolaunch), and SDL's start,
// which looks for the bus, can wait seconds for that. The program needs no bus of its own: where
// none is announced, the standard per-user address is named, which fails at once when absent.
void noBusAutolaunch() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string folder = runtime != nullptr && *runtime == '/'
                                 ? std::string(runtime)
                                 : "/run/user/" + std::to_string(getuid());
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/bus").c_str(), 1);
}

// SDL's start talks to the session and system buses and waits for their answers for ever: a bus
// whose daemon is stopped would hang the program before its first picture, deaf to every key and
// to SIGTERM. Each bus is asked first, with a deadline; one that stays silent is kept from SDL (an
// address of no transport, which fails at once), and the program goes on without it.
constexpr std::chrono::milliseconds kBusDeadline{700};

void keepSilentBusesAway() {
  struct Bus {
    const char* variable;
    const char* standardAddress;  // where the variable is not set
    const char* name;
  };
  static constexpr Bus kBuses[] = {
      {"DBUS_SESSION_BUS_ADDRESS", nullptr, "session"},
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/var/run/dbus/system_bus_socket", "system"},
  };
  for (const Bus& bus : kBuses) {
    const char* set = std::getenv(bus.variable);
    const char* address = set != nullptr && *set != '\0' ? set : bus.standardAddress;
    if (address == nullptr) continue;
    const std::optional<std::string> socket = native::unixSocketOf(address);
    if (!socket || native::askBus(*socket, kBusDeadline) != native::BusAnswer::silent) continue;
    setenv(bus.variable, "disabled:", 1);
    native::printMessage(std::string("the ") + bus.name +
                         " message bus does not answer; going on without it");
  }
}

// Starts SDL's video on a real display. The drivers that draw into memory only are no display for
// a pupil, so they are not tried unless SDL_VIDEODRIVER names one.
bool initVideo(std::string& error) {
  QuietStandardError quiet;
  if (SDL_Init(SDL_INIT_EVENTS) != 0) {
    error = "no display available: " + sdlError();
    return false;
  }
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (named != nullptr && *named != '\0') {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    error = "no display available: " + sdlError();
    return false;
  }
  std::string reasons;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name.c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    reasons += (reasons.empty() ? "" : "; ") + name + ": " + sdlError();
  }
  error = "no display available: " + (reasons.empty() ? std::string("no video driver") : reasons);
  return false;
}

}  // namespace

class SdlBackend::Impl {
 public:
  Impl(const Options& options, std::unique_ptr<KeySource> keys)
      : keyboard_(std::move(keys)), display_(options.fullScreen, options.scaling) {}
  ~Impl() { restore(); }

  // Video and events; false with the reason when no display can be had.
  bool start(std::string& error) {
    // First of all, so that a request to end during the set-up is not lost.
    signals_ = std::make_unique<TerminationSignals>();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    noBusAutolaunch();
    keepSilentBusesAway();
    if (!initVideo(error)) {
      SDL_Quit();
      return false;
    }
    active_ = true;
    // The helper threads: the wake-up's, and the sound device's, which starts on its own and is
    // never waited for, and the tone player's.
    try {
      wakeup_ = std::make_unique<SdlWakeup>(keyboard_.wakeDescriptor(), *signals_);
      audio_ = std::make_unique<SdlAudio>();
      tones_ = std::make_unique<native::RealtimeToneDriver>(audio_.get());
    } catch (const std::system_error& failure) {
      error = std::string("cannot start a thread: ") + failure.what();
      restore();
      return false;
    }
    return true;
  }

  void openDisplay() {
    if (!active_ || display_.isOpen()) return;
    std::string error;
    if (!display_.open(error)) fail(error);
    SDL_StartTextInput();
  }

  void show(const Screen& screen) { display_.show(screen); }

  // --- Keys and events ---------------------------------------------------------------------------

  KeyText takeKey() {
    if (audio_) audio_->report();
    pumpEvents();
    KeyText key = keyboard_.take();
    display_.polled(!key.empty());
    return key;
  }

  bool inputEnded() const { return keyboard_.ended(); }

  bool quitRequested() const {
    return windowClosed_ || TerminationSignals::received() || display_.lostConnection();
  }

  ProgramEnd quitEnding() const {
    if (std::optional<std::string> line = display_.lostConnection()) return {1, *line};
    return {};
  }

  console::ToneDriver& toneDriver() { return *tones_; }

  // --- Waiting -----------------------------------------------------------------------------------

  // Sleeps until something can have changed: a window event, a key on standard input, a signal
  // (each wakes SDL's wait), or the next present of a loop that draws between its polls. A prompt
  // with nothing to draw sleeps until an event; that is also when a full-screen start, which can
  // wait on a window manager, is completed.
  void idle() {
    if (!display_.isOpen()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    wakeup_->rearm();
    Clock::time_point until = display_.sleepUntil();
    if (until == Clock::time_point::max()) {
      display_.applyWish(true);
      until = display_.sleepUntil();
    }
    if (until == Clock::time_point::min()) return;
    int timeout = -1;  // no present due: until an event
    if (until != Clock::time_point::max()) {
      const auto left = until - Clock::now();
      if (left <= Clock::duration::zero()) {
        display_.woke();
        return;
      }
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    SDL_WaitEventTimeout(nullptr, timeout);
    display_.woke();
  }

  // While the program waits for the tone player: keeps the window alive and the keys coming,
  // once a refresh or when the next present is due, and sleeps on the player's clock until the
  // tick the wait looks for, or until then. False once a quit is requested.
  bool idleUntil(std::uint64_t tick) {
    pumpEvents();
    display_.serviced();
    if (audio_) audio_->report();
    if (quitRequested()) return false;
    // A present that falls due before the refresh is waited for; one that is due already was
    // made by serviced() if it could be (no pass of the program draws during a wait).
    const Clock::time_point now = Clock::now();
    Clock::time_point notAfter = now + kLongestService;
    const Clock::time_point until = display_.sleepUntil();
    if (until != Clock::time_point::min() && until != Clock::time_point::max() && until > now) {
      notAfter = std::min(until, notAfter);
    }
    // A present that asks to be made at once still leaves the processor this long.
    tones_->sleepUntil(tick, std::max(notAfter, now + kShortestService));
    return !quitRequested();
  }

  // --- End ---------------------------------------------------------------------------------------

  void restore() {
    if (!active_) return;
    active_ = false;
    wakeup_.reset();
    // The sound's play-out and teardown run on their own thread while the window goes; then
    // they are waited for within their deadline. A sound system that does not answer is left
    // behind, and then SDL_Quit, which would wait for it, is not called.
    if (audio_) audio_->beginClose();
    // On a lost connection nothing more is asked of the window system: the window went with the
    // connection (the display does not destroy it: SDL would wait for ever for the answer), and
    // SDL's video is not shut down, which would close SDL's second connection to the display and
    // meet its loss there.
    const bool displayLost = display_.lostConnection().has_value();
    if (display_.isOpen() && !displayLost) SDL_StopTextInput();
    display_.close();
    soundLeftBehind_ = audio_ && !audio_->close();
    if (displayLost) {
      // Nothing more: the sound's device and subsystem were closed by the sound's own thread.
    } else if (soundLeftBehind_) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      SDL_Quit();
    }
    signals_.reset();
  }

  bool soundLeftBehind() const { return soundLeftBehind_; }

 private:
  [[noreturn]] void fail(const std::string& message) {
    restore();
    throw ProgramEnd{1, message};
  }

  // A key from the keyboard into the one type-ahead buffer; a full buffer refuses it with the bell.
  void type(const KeyText& key) {
    if (!keyboard_.press(key)) tones_->ringBell();
  }

  // Handles the waiting window events, a bounded number, stopping at a quit; then changes the
  // window once if its full-screen state was toggled.
  void pumpEvents() {
    if (!active_) return;
    handleEvents<SDL_Event>(
        kEventsPerPump, [](SDL_Event& event) { return SDL_PollEvent(&event) == 1; },
        [this](const SDL_Event& event) { handle(event); }, [this] { return quitRequested(); });
    keys_.flush();
    display_.applyWish(false);
  }

  void handle(const SDL_Event& event) {
    if (event.type != SDL_TEXTINPUT) keys_.flush();
    switch (event.type) {
      case SDL_QUIT:
        windowClosed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) windowClosed_ = true;
        display_.windowEvent(event.window);
        break;
      case SDL_KEYDOWN:
        if (keys_.keyDown(event.key) == SdlKeys::WindowRequest::toggleFullScreen)
          display_.toggleFullScreen();
        break;
      case SDL_TEXTINPUT:
        keys_.textInput(event.text.text);
        break;
      default:  // among them the wake-up's own events
        break;
    }
  }

  bool active_ = false;  // SDL is initialised and not yet handed back
  std::unique_ptr<TerminationSignals> signals_;
  std::unique_ptr<SdlWakeup> wakeup_;  // after signals_: it watches their pipe
  Keyboard keyboard_;
  SdlKeys keys_{[this](const KeyText& key) { type(key); }};
  SdlDisplay display_;
  std::unique_ptr<SdlAudio> audio_;                    // outlives the driver, which calls it
  std::unique_ptr<native::RealtimeToneDriver> tones_;  // ticks the player, sends segments to audio_
  bool windowClosed_ = false;
  bool soundLeftBehind_ = false;
};

std::unique_ptr<SdlBackend> SdlBackend::create(const Options& options,
                                               std::unique_ptr<KeySource> keys,
                                               std::string& error) {
  auto impl = std::make_unique<Impl>(options, std::move(keys));
  if (!impl->start(error)) return nullptr;
  return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(impl)));
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::openDisplay() {
  impl_->openDisplay();
}
void SdlBackend::show(const Screen& screen) {
  impl_->show(screen);
}
KeyText SdlBackend::takeKey() {
  return impl_->takeKey();
}
bool SdlBackend::inputEnded() const {
  return impl_->inputEnded();
}
bool SdlBackend::quitRequested() const {
  return impl_->quitRequested();
}
console::ProgramEnd SdlBackend::quitEnding() const {
  return impl_->quitEnding();
}
void SdlBackend::idle() {
  impl_->idle();
}
bool SdlBackend::idleUntil(std::uint64_t tick) {
  return impl_->idleUntil(tick);
}
console::ToneDriver& SdlBackend::toneDriver() {
  return impl_->toneDriver();
}
void SdlBackend::restore() {
  impl_->restore();
}
bool SdlBackend::soundLeftBehind() const {
  return impl_->soundLeftBehind();
}

}  // namespace sdl
