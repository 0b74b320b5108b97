// The SDL2 back-end. Everything SDL lives in SdlBackend::Impl; the window, the renderer and the
// event queue are used only on the program's thread. The tone player's thread and the audio
// callback meet only in a lock-free ring of sound segments (SdlAudioOutput).
#include "console/sdl_backend.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "console/program_end.h"
#include "console/realtime_tone_driver.h"
#include "console/square_wave.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

// --- Termination signals ------------------------------------------------------------------------

// Set by SIGINT, SIGTERM and SIGHUP; read on the program's thread.
std::atomic<bool> terminationSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onTerminationSignal(int) {
  terminationSignalled.store(true);
}

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

// SDL's error text on one line.
std::string sdlError() {
  std::string text = SDL_GetError();
  std::replace(text.begin(), text.end(), '\n', ' ');
  if (text.empty()) text = "unknown error";
  return text;
}

// Keeps the libraries' own complaints off standard error while SDL probes its drivers; the back-end
// writes its one line of reason itself. Used only before any other thread runs.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(2);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nothing >= 0) dup2(nothing, 2);
    if (nothing >= 0) close(nothing);
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, 2);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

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

// --- Sound --------------------------------------------------------------------------------------

// How often the window's events are fetched while the program polls or waits: often enough that
// a key reaches the display well within one refresh, seldom enough that waiting costs little.
constexpr std::chrono::microseconds kPumpInterval{3000};

// Empty polls with nothing new before a waiting program sleeps until the window's next event.
constexpr int kQuietPolls = 50;
constexpr int kQuietWaitMilliseconds = 4;

constexpr int kSampleRate = 48000;
// 5 ms at 48 kHz: a whole number of milliseconds, so that devices timed in milliseconds keep pace.
constexpr int kBufferFrames = 240;
constexpr std::uint16_t kBellFrequency = 800;
constexpr std::uint32_t kBellTicks = 58;  // about 100 ms
// At the program's end: how long to wait at most for the device to render what the player had
// sounded, and then for its last buffers to be played.
constexpr int kDrainMilliseconds = 250;
constexpr int kDeviceTailMilliseconds = 3 * kBufferFrames * 1000 / kSampleRate;
// After this long without a segment the voice is idle: its timeline restarts.
constexpr double kIdleSecondsBeforeReset = 0.1;

// The sound device's side of the tone driver. segment() is called on the player's thread, cut()
// and bell() on any thread; render() runs in the audio callback. They share only atomics and the
// ring, whose slots the one producer fills before publishing the write index and the one consumer
// reads before publishing the read index.
class SdlAudioOutput final : public AudioOutput {
 public:
  SdlAudioOutput(int sampleRate, int bufferFrames)
      : voice_(sampleRate),
        bellVoice_(sampleRate),
        leadInSamples_(2 * bufferFrames),
        idleSamplesBeforeReset_(static_cast<std::int64_t>(sampleRate * kIdleSecondsBeforeReset)) {}

  void segment(std::uint16_t frequency, std::uint32_t ticks) override {
    const std::uint64_t write = write_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    if (write - read >= kRingCapacity) return;  // the device has stalled: never block the player
    ring_[write % kRingCapacity] = {frequency, ticks};
    write_.store(write + 1, std::memory_order_release);
  }

  void cut(std::uint32_t unsoundedTicks) override {
    // The segments published so far are what the player sounded; the last of them loses the
    // ticks the player had not reached. The device plays them out to that point, then is silent.
    cutUnsounded_.store(unsoundedTicks, std::memory_order_relaxed);
    cutUpTo_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
    cuts_.fetch_add(1, std::memory_order_acq_rel);
  }

  // True once everything the player sounded before the last cut has been rendered.
  bool drained() const {
    return cuts_.load(std::memory_order_acquire) == cutsTaken_.load(std::memory_order_acquire) &&
           drained_.load(std::memory_order_acquire);
  }

  void bell() override { bells_.fetch_add(1, std::memory_order_release); }

  // Fills `out` with `count` samples: the voice with the bell mixed in.
  void render(float* out, int count) {
    takeCut();
    renderVoice(out, count);
    mixBell(out, count);
  }

 private:
  struct Segment {
    std::uint16_t frequency = 0;
    std::uint32_t ticks = 0;
  };
  static constexpr std::uint64_t kRingCapacity = 1024;

  // Takes the next segment, shortened when it is the one a cut ended.
  bool pop(Segment& segment) {
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    if (read == write_.load(std::memory_order_acquire)) return false;
    segment = ring_[read % kRingCapacity];
    if (cutPending_ && read + 1 == cutEnd_) {
      segment.ticks -= std::min(segment.ticks, cutShortening_);
      cutPending_ = false;
    }
    read_.store(read + 1, std::memory_order_release);
    return true;
  }

  void takeCut() {
    const std::uint32_t cuts = cuts_.load(std::memory_order_acquire);
    if (cuts == cutsSeen_) return;
    cutsSeen_ = cuts;
    const std::uint64_t upTo = cutUpTo_.load(std::memory_order_acquire);
    const std::uint32_t unsounded = cutUnsounded_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    cutPending_ = false;
    if (upTo == 0) {
      // Nothing was ever sounded.
    } else if (read >= upTo) {
      // The segment the cut ended is the one being rendered, or staged behind a lead-in.
      if (hasStaged_ && stagedIndex_ + 1 == upTo) {
        staged_.ticks -= std::min(staged_.ticks, unsounded);
      } else if (read == upTo) {
        voice_.shorten(unsounded);
      }
    } else {
      cutEnd_ = upTo;
      cutShortening_ = unsounded;
      cutPending_ = true;
    }
    drained_.store(false, std::memory_order_release);
    cutsTaken_.store(cuts, std::memory_order_release);
  }

  void renderVoice(float* out, int count) {
    drained_.store(false, std::memory_order_release);
    int done = 0;
    while (done < count) {
      if (leadInLeft_ > 0) {
        // Silence ahead of a start from idle, so that every later segment arrives from the
        // player before the device needs it.
        const int n = std::min(leadInLeft_, count - done);
        voice_.renderSilence(out + done, n);
        leadInLeft_ -= n;
        done += n;
        continue;
      }
      if (hasStaged_) {
        voice_.beginSegment(staged_.frequency, staged_.ticks);
        hasStaged_ = false;
      }
      if (!voice_.segmentDone()) {
        done += voice_.render(out + done, count - done);
        idleSamples_ = 0;
        continue;
      }
      Segment next;
      const std::uint64_t index = read_.load(std::memory_order_relaxed);
      if (!pop(next)) {
        voice_.renderSilence(out + done, count - done);
        idleSamples_ += count - done;
        starved_ = true;
        drained_.store(true, std::memory_order_release);
        if (idleSamples_ >= idleSamplesBeforeReset_ && !timelineReset_) {
          voice_.resetTimeline();
          timelineReset_ = true;
        }
        return;
      }
      timelineReset_ = false;
      if (starved_) {
        starved_ = false;
        staged_ = next;
        stagedIndex_ = index;
        hasStaged_ = true;
        leadInLeft_ = leadInSamples_;
        continue;
      }
      voice_.beginSegment(next.frequency, next.ticks);
    }
  }

  void mixBell(float* out, int count) {
    const std::uint32_t bells = bells_.load(std::memory_order_acquire);
    if (bells != bellsSeen_) {
      // A bell rung while one sounds starts it afresh; bells never queue up.
      bellsSeen_ = bells;
      bellVoice_.cut();
      bellVoice_.resetTimeline();
      bellVoice_.beginSegment(kBellFrequency, kBellTicks);
    }
    std::array<float, 256> part;
    for (int done = 0; done < count;) {
      const int n = std::min<int>(part.size(), count - done);
      int written = bellVoice_.segmentDone() ? 0 : bellVoice_.render(part.data(), n);
      if (written < n) bellVoice_.renderSilence(part.data() + written, n - written);
      for (int i = 0; i < n; ++i) out[done + i] += part[i];
      done += n;
    }
  }

  // Shared between the threads.
  std::array<Segment, kRingCapacity> ring_{};
  std::atomic<std::uint64_t> write_{0};
  std::atomic<std::uint64_t> read_{0};
  std::atomic<std::uint64_t> cutUpTo_{0};  // the write index at the last cut
  std::atomic<std::uint32_t> cutUnsounded_{0};
  std::atomic<std::uint32_t> cuts_{0};
  std::atomic<std::uint32_t> cutsTaken_{0};  // cuts the callback has applied
  std::atomic<bool> drained_{true};          // the callback ran out of segments
  std::atomic<std::uint32_t> bells_{0};

  // The audio callback's own.
  SquareWave voice_;
  SquareWave bellVoice_;
  const int leadInSamples_;
  const std::int64_t idleSamplesBeforeReset_;
  std::uint32_t cutsSeen_ = 0;
  std::uint32_t bellsSeen_ = 0;
  Segment staged_;
  std::uint64_t stagedIndex_ = 0;
  bool hasStaged_ = false;
  bool cutPending_ = false;  // segment cutEnd_ - 1, still in the ring, loses cutShortening_ ticks
  std::uint64_t cutEnd_ = 0;
  std::uint32_t cutShortening_ = 0;
  int leadInLeft_ = 0;
  bool starved_ = true;
  std::int64_t idleSamples_ = 0;
  bool timelineReset_ = true;
};

extern "C" void audioCallback(void* userData, Uint8* stream, int length) {
  static_cast<SdlAudioOutput*>(userData)->render(reinterpret_cast<float*>(stream),
                                                 length / static_cast<int>(sizeof(float)));
}

// --- Keys ---------------------------------------------------------------------------------------

PhysicalKey physicalKey(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::letterA) +
                                    (code - SDL_SCANCODE_A));
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::digit1) +
                                    (code - SDL_SCANCODE_1));
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::f1) + (code - SDL_SCANCODE_F1));
  }
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) {
    return static_cast<PhysicalKey>(static_cast<int>(PhysicalKey::keypad1) +
                                    (code - SDL_SCANCODE_KP_1));
  }
  switch (code) {
    case SDL_SCANCODE_0:
      return PhysicalKey::digit0;
    case SDL_SCANCODE_KP_0:
      return PhysicalKey::keypad0;
    case SDL_SCANCODE_KP_PERIOD:
      return PhysicalKey::keypadPeriod;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
      return PhysicalKey::enter;
    case SDL_SCANCODE_KP_ENTER:
      return PhysicalKey::keypadEnter;
    case SDL_SCANCODE_ESCAPE:
      return PhysicalKey::escape;
    case SDL_SCANCODE_TAB:
      return PhysicalKey::tab;
    case SDL_SCANCODE_BACKSPACE:
      return PhysicalKey::backspace;
    case SDL_SCANCODE_SPACE:
      return PhysicalKey::space;
    case SDL_SCANCODE_HOME:
      return PhysicalKey::home;
    case SDL_SCANCODE_UP:
      return PhysicalKey::up;
    case SDL_SCANCODE_PAGEUP:
      return PhysicalKey::pageUp;
    case SDL_SCANCODE_LEFT:
      return PhysicalKey::left;
    case SDL_SCANCODE_RIGHT:
      return PhysicalKey::right;
    case SDL_SCANCODE_END:
      return PhysicalKey::end;
    case SDL_SCANCODE_DOWN:
      return PhysicalKey::down;
    case SDL_SCANCODE_PAGEDOWN:
      return PhysicalKey::pageDown;
    case SDL_SCANCODE_INSERT:
      return PhysicalKey::insert;
    case SDL_SCANCODE_DELETE:
      return PhysicalKey::del;
    case SDL_SCANCODE_PRINTSCREEN:
    case SDL_SCANCODE_SYSREQ:
      return PhysicalKey::printScreen;
    case SDL_SCANCODE_PAUSE:
      return PhysicalKey::pause;
    case SDL_SCANCODE_MINUS:
      return PhysicalKey::minus;
    case SDL_SCANCODE_EQUALS:
      return PhysicalKey::equals;
    case SDL_SCANCODE_LEFTBRACKET:
      return PhysicalKey::leftBracket;
    case SDL_SCANCODE_RIGHTBRACKET:
      return PhysicalKey::rightBracket;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
      return PhysicalKey::backslash;  // the same PC key
    case SDL_SCANCODE_GRAVE:
    case SDL_SCANCODE_SEMICOLON:
    case SDL_SCANCODE_APOSTROPHE:
    case SDL_SCANCODE_COMMA:
    case SDL_SCANCODE_PERIOD:
    case SDL_SCANCODE_SLASH:
    case SDL_SCANCODE_NONUSBACKSLASH:
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_PLUS:
      return PhysicalKey::character;
    default:
      return PhysicalKey::other;  // modifiers, lock keys, media keys and the like
  }
}

Modifiers modifiers(Uint16 mod) {
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0,
          .alt = (mod & KMOD_LALT) != 0,  // the right Alt is AltGr and types characters
          .numLock = (mod & KMOD_NUM) != 0};
}

}  // namespace

class SdlBackend::Impl {
 public:
  explicit Impl(const Options& options) : fullScreen_(options.fullScreen) {}
  ~Impl() { restore(); }

  // Video and events; false with the reason when no display can be had.
  bool start(std::string& error) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The picture goes straight into the window's own pixels: no graphics driver is loaded.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!initVideo(error)) {
      SDL_Quit();
      return false;
    }
    active_ = true;
    installSignalHandlers();
    openAudio();
    tones_ = std::make_unique<RealtimeToneDriver>(audio_.get(), [this] { service(); });
    return true;
  }

  void openDisplay() {
    if (!active_ || window_ != nullptr) return;
    Uint32 flags = SDL_WINDOW_SHOWN;
    int width = kScreenWidth;
    int height = kScreenHeight;
    if (fullScreen_) {
      flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
      // The window covers the desktop even where no window manager makes it full-screen.
      SDL_DisplayMode desktop;
      if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        width = desktop.w;
        height = desktop.h;
      }
    } else {
      flags |= SDL_WINDOW_RESIZABLE;
      windowedSize(width, height);
    }
    window_ = SDL_CreateWindow("Логические элементы", SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) fail("cannot open the window: " + sdlError());
    if (SDL_GetWindowSurface(window_) == nullptr) fail("cannot draw in the window: " + sdlError());
    SDL_ShowCursor(fullScreen_ ? SDL_DISABLE : SDL_ENABLE);
    SDL_StartTextInput();
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    int rate = 0;
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) rate = mode.refresh_rate;
    // Presents come at most twice a refresh: a change waits half a refresh at the most, so that
    // with the event fetching before it a key is on the display within one refresh.
    presentInterval_ = std::chrono::nanoseconds(1'000'000'000 / (rate > 0 ? rate : 60) / 2);
    redrawNeeded_ = true;
    present();
  }

  void show(const Screen& screen) {
    // The screen outlives every present (the console hands the display back before it goes), and
    // both run on the program's thread: keep where the image is, copy it only when presenting.
    picture_ = &screen.image();
    pending_ = true;
    quietPolls_ = 0;
    presentIfDue();
  }

  void pumpKeys(TypeAhead& typeAhead) {
    // Keys that came while the program waited go first, in the order typed.
    while (!heldKeys_.empty()) add(typeAhead, heldKeys_.pop());
    pumpEvents(typeAhead);
    afterEvents();
  }

  void service() {
    pumpEvents(heldKeys_);
    afterEvents();
  }

  // The poll that follows pumps the events and shows a pending picture: here only sleep. While
  // the picture changes (an answer loop's flicker) every sleep lasts a millisecond; once nothing
  // has changed for a while (a prompt waits) the sleep ends at the window's next event, or after
  // a few milliseconds, so that a waiting program wakes a few hundred times a second, not a
  // thousand, and a key still comes through at once.
  void idle() {
    if (pending_ || quietPolls_ < kQuietPolls || window_ == nullptr) {
      ++quietPolls_;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    if (SDL_WaitEventTimeout(nullptr, kQuietWaitMilliseconds) == 1) lastPump_ = {};
  }

  bool quitRequested() const { return windowClosed_ || terminationSignalled.load(); }

  ToneDriver& toneDriver() { return *tones_; }

  void restore() {
    if (!active_) return;
    active_ = false;
    picture_ = nullptr;
    if (audioDevice_ != 0) {
      // The device runs a few milliseconds behind the player: let it play what the player had
      // sounded before it was silenced (bounded, in case the device has stalled), then close.
      for (int waited = 0; waited < kDrainMilliseconds && !audio_->drained(); ++waited)
        SDL_Delay(1);
      SDL_Delay(kDeviceTailMilliseconds);
      SDL_CloseAudioDevice(audioDevice_);  // silent at once; the callback runs no more
      audioDevice_ = 0;
    }
    if (window_ != nullptr) {
      SDL_StopTextInput();
      if (fullScreen_) SDL_SetWindowFullscreen(window_, 0);
      SDL_ShowCursor(SDL_ENABLE);
    }
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    staging_ = nullptr;
    surface_ = nullptr;
    window_ = nullptr;
    SDL_Quit();
    restoreSignalHandlers();
  }

  // The back-end's quit handler, called when the window is closed or a signal arrives.
  std::function<void()>* quitHandler = nullptr;

 private:
  [[noreturn]] void fail(const std::string& message) {
    restore();
    throw ProgramEnd{1, message};
  }

  void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
      sigaction(kTerminationSignals[i], &action, &oldActions_[i]);
    }
    signalsInstalled_ = true;
  }

  void restoreSignalHandlers() {
    if (!signalsInstalled_) return;
    for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
      sigaction(kTerminationSignals[i], &oldActions_[i], nullptr);
    }
    signalsInstalled_ = false;
  }

  void openAudio() {
    const std::string failure = openAudioDevice();
    if (!failure.empty())
      std::fprintf(stderr, "no sound device: %s; running silent\n", failure.c_str());
  }

  // Opens the sound device and starts its callback; the reason when there is none.
  std::string openAudioDevice() {
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return sdlError();
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kBufferFrames;
    wanted.callback = audioCallback;
    // The callback gets exactly this format: SDL converts if the device wants another.
    audio_ = std::make_unique<SdlAudioOutput>(kSampleRate, kBufferFrames);
    wanted.userdata = audio_.get();
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (audioDevice_ == 0) {
      std::string reason = sdlError();
      audio_.reset();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return reason;
    }
    SDL_PauseAudioDevice(audioDevice_, 0);
    return {};
  }

  // Adds a key to the buffer; a full buffer refuses it with the bell.
  void add(TypeAhead& target, const KeyText& key) {
    if (key.empty()) return;
    quietPolls_ = 0;
    if (!target.push(key)) tones_->ringBell();
  }

  void pumpEvents(TypeAhead& target) {
    if (!active_) return;
    const Clock::time_point now = Clock::now();
    if (now - lastPump_ < kPumpInterval) return;
    lastPump_ = now;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type != SDL_TEXTINPUT) typeKeypadFallback(target);
      switch (event.type) {
        case SDL_QUIT:
          windowClosed_ = true;
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              windowClosed_ = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_RESTORED:
              redrawNeeded_ = true;
              break;
            default:
              break;
          }
          break;
        case SDL_KEYDOWN:
          keyDown(event.key, target);
          break;
        case SDL_TEXTINPUT:
          textInput(event.text.text, target);
          break;
        default:
          break;
      }
    }
    typeKeypadFallback(target);
  }

  void keyDown(const SDL_KeyboardEvent& key, TypeAhead& target) {
    const Modifiers held = modifiers(key.keysym.mod);
    // The layout's text for this key press is taken only without Ctrl and the left Alt.
    textBlocked_ = held.ctrl || held.alt;
    const PhysicalKey physical = physicalKey(key.keysym.scancode);
    if (held.alt && (physical == PhysicalKey::enter || physical == PhysicalKey::keypadEnter)) {
      if (key.repeat == 0) toggleFullScreen();
      return;
    }
    const KeyPress press = translateKeyPress(physical, held);
    if (press.kind == KeyPress::Kind::keyText) add(target, press.text);
    // A typed character comes as the text input event that follows. Shift with a keypad key and
    // Num Lock off types its digit on the PC, but not every layout gives text for it: when no text
    // comes right after the key, the digit is typed here.
    if (press.kind == KeyPress::Kind::typedCharacter && held.shift && !held.numLock) {
      keypadFallback_ = keypadCharacter(physical);
    }
  }

  static char keypadCharacter(PhysicalKey key) {
    if (key == PhysicalKey::keypadPeriod) return '.';
    if (key >= PhysicalKey::keypad0 && key <= PhysicalKey::keypad9) {
      return static_cast<char>('0' +
                               (static_cast<int>(key) - static_cast<int>(PhysicalKey::keypad0)));
    }
    return 0;
  }

  void typeKeypadFallback(TypeAhead& target) {
    if (keypadFallback_ == 0) return;
    add(target, KeyText(1, keypadFallback_));
    keypadFallback_ = 0;
  }

  void textInput(const char* utf8, TypeAhead& target) {
    keypadFallback_ = 0;  // the layout typed the key's character
    if (textBlocked_) return;
    const std::string_view text(utf8);
    for (std::size_t position = 0; position < text.size();) {
      add(target, translateTypedCharacter(decodeUtf8(text, position)));
    }
  }

  void afterEvents() {
    if (!active_) return;
    if (redrawNeeded_) {
      redrawNeeded_ = false;
      present();
    } else {
      presentIfDue();
    }
    if (quitRequested() && !quitting_ && quitHandler != nullptr && *quitHandler) {
      quitting_ = true;
      (*quitHandler)();  // ends the program; nothing of this back-end is used after it
    }
  }

  void presentIfDue() {
    if (!pending_ || window_ == nullptr) return;
    if (Clock::now() - lastPresent_ < presentInterval_) return;
    present();
  }

  // Shows the latest picture, scaled by the largest whole factor that fits and centred on black.
  // Only the rectangle that differs from what the window shows is converted and sent, so the
  // flickering answer frame costs a few hundred pixels a refresh, not the whole window.
  void present() {
    if (window_ == nullptr) return;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);  // renewed after a resize
    if (surface == nullptr) return;
    const bool whole = redrawNeeded_ || surface != surface_;
    if (surface != surface_) {
      surface_ = surface;
      for (int i = 0; i < 16; ++i) {
        mapped_[i] =
            SDL_MapRGB(surface->format, kPalette[i].red, kPalette[i].green, kPalette[i].blue);
      }
    }
    SDL_Rect changed{0, 0, kScreenWidth, kScreenHeight};
    if (picture_ == nullptr) {
      shown_.fill(0);
    } else if (!whole && !changedRectangle(changed)) {
      pending_ = false;
      return;
    }
    if (picture_ != nullptr) copyRectangle(*picture_, shown_, changed);

    const SDL_Rect target = fittedRectangle(surface->w, surface->h);
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect sent = target;
    if (target.w >= kScreenWidth && surface->format->BytesPerPixel == 4) {
      const int factor = target.w / kScreenWidth;
      sent = {target.x + changed.x * factor, target.y + changed.y * factor, changed.w * factor,
              changed.h * factor};
      drawScaled(surface, changed, target.x, target.y, factor);
    } else {
      // An unusual window format, or a window smaller than the picture: let SDL scale.
      drawThroughStaging(surface, target);
    }
    if (whole) sent = {0, 0, surface->w, surface->h};
    SDL_UpdateWindowSurfaceRects(window_, &sent, 1);
    redrawNeeded_ = false;
    lastPresent_ = Clock::now();
    pending_ = false;
  }

  // The smallest rectangle that holds every pixel where the picture differs from what the window
  // shows; false when they are the same.
  bool changedRectangle(SDL_Rect& changed) const {
    int top = kScreenHeight, bottom = -1, left = kScreenWidth, right = -1;
    for (int y = 0; y < kScreenHeight; ++y) {
      const std::uint8_t* now = picture_->data() + y * kScreenWidth;
      const std::uint8_t* before = shown_.data() + y * kScreenWidth;
      if (std::memcmp(now, before, kScreenWidth) == 0) continue;
      if (top == kScreenHeight) top = y;
      bottom = y;
      int first = 0;
      while (now[first] == before[first]) ++first;
      int last = kScreenWidth - 1;
      while (now[last] == before[last]) --last;
      left = std::min(left, first);
      right = std::max(right, last);
    }
    if (bottom < 0) return false;
    changed = {left, top, right - left + 1, bottom - top + 1};
    return true;
  }

  static void copyRectangle(const Image& from, Image& to, const SDL_Rect& r) {
    for (int y = r.y; y < r.y + r.h; ++y) {
      std::memcpy(to.data() + y * kScreenWidth + r.x, from.data() + y * kScreenWidth + r.x, r.w);
    }
  }

  // Writes the rectangle of the shown picture into a 32-bit window surface, each pixel as a
  // factor x factor block, with the picture's top-left corner at (x0, y0).
  void drawScaled(SDL_Surface* surface, const SDL_Rect& r, int x0, int y0, int factor) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    for (int y = r.y; y < r.y + r.h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                            (y0 + y * factor) * surface->pitch) +
                  x0 + r.x * factor;
      const std::uint8_t* source = shown_.data() + y * kScreenWidth + r.x;
      for (int x = 0; x < r.w; ++x) {
        const Uint32 colour = mapped_[source[x] & 15];
        for (int i = 0; i < factor; ++i) *row++ = colour;
      }
      const Uint8* first = reinterpret_cast<const Uint8*>(row - r.w * factor);
      for (int i = 1; i < factor; ++i) {
        std::memcpy(static_cast<Uint8*>(surface->pixels) + (y0 + y * factor + i) * surface->pitch +
                        (x0 + r.x * factor) * 4,
                    first, static_cast<std::size_t>(r.w) * factor * 4);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }

  // Converts the whole shown picture into a 640x480 surface and lets SDL scale it into the window.
  void drawThroughStaging(SDL_Surface* surface, const SDL_Rect& target) {
    if (staging_ == nullptr) {
      staging_ = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                                SDL_PIXELFORMAT_ARGB8888);
      if (staging_ == nullptr) return;
    }
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row =
          reinterpret_cast<Uint32*>(static_cast<Uint8*>(staging_->pixels) + y * staging_->pitch);
      const std::uint8_t* source = shown_.data() + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) {
        const Rgb& c = kPalette[source[x] & 15];
        row[x] = 0xFF000000u | (Uint32{c.red} << 16) | (Uint32{c.green} << 8) | c.blue;
      }
    }
    SDL_Rect destination = target;
    SDL_BlitScaled(staging_, nullptr, surface, &destination);
  }

  static SDL_Rect fittedRectangle(int width, int height) {
    const int factor = std::min(width / kScreenWidth, height / kScreenHeight);
    int w = kScreenWidth * factor;
    int h = kScreenHeight * factor;
    if (factor < 1) {
      // A window smaller than the picture: shrink it to fit, keeping its shape.
      w = std::min(width, height * kScreenWidth / kScreenHeight);
      h = w * kScreenHeight / kScreenWidth;
    }
    return {(width - w) / 2, (height - h) / 2, w, h};
  }

  // The size of the window: 640x480 times the largest whole factor that fits the desktop.
  void windowedSize(int& width, int& height) const {
    int factor = 1;
    SDL_Rect usable;
    const int display = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) == 0) {
      // Leave room for the window's frame.
      factor =
          std::max(1, std::min((usable.w - 16) / kScreenWidth, (usable.h - 48) / kScreenHeight));
    }
    width = kScreenWidth * factor;
    height = kScreenHeight * factor;
  }

  void toggleFullScreen() {
    if (window_ == nullptr) return;
    if (fullScreen_) {
      if (SDL_SetWindowFullscreen(window_, 0) != 0) return;
      fullScreen_ = false;
      int width = 0;
      int height = 0;
      windowedSize(width, height);
      SDL_SetWindowResizable(window_, SDL_TRUE);
      SDL_SetWindowSize(window_, width, height);
      SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
      SDL_ShowCursor(SDL_ENABLE);
    } else {
      // Cover the desktop first, for a display without a window manager.
      SDL_DisplayMode desktop;
      const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
      if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) {
        SDL_Rect bounds{0, 0, desktop.w, desktop.h};
        SDL_GetDisplayBounds(display, &bounds);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
      }
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
      fullScreen_ = true;
      SDL_ShowCursor(SDL_DISABLE);
    }
    redrawNeeded_ = true;
  }

  bool fullScreen_;
  bool active_ = false;                    // SDL is initialised and not yet handed back
  std::unique_ptr<SdlAudioOutput> audio_;  // outlives the driver, which calls it
  std::unique_ptr<RealtimeToneDriver> tones_;
  SDL_AudioDeviceID audioDevice_ = 0;
  bool signalsInstalled_ = false;
  std::array<struct sigaction, kTerminationSignals.size()> oldActions_{};

  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;   // the window's pixels as last presented to
  SDL_Surface* staging_ = nullptr;   // for windows the picture is drawn into by SDL
  std::array<Uint32, 16> mapped_{};  // the palette in the window's pixel format
  const Image* picture_ = nullptr;   // the image the console showed last
  Image shown_{};                    // what the window shows
  bool pending_ = false;             // the picture may differ from what the window shows
  bool redrawNeeded_ = false;
  Clock::time_point lastPresent_{};
  Clock::time_point lastPump_{};  // when the window's events were last fetched
  int quietPolls_ = 0;            // empty polls since the picture or the keys last changed
  std::chrono::nanoseconds presentInterval_{1'000'000'000 / 120};

  TypeAhead heldKeys_;  // keys that came while the program waited, until the next pumpKeys
  bool textBlocked_ = false;
  char keypadFallback_ = 0;  // the digit of a Shift+keypad key whose text has not come yet
  bool windowClosed_ = false;
  bool quitting_ = false;
};

std::unique_ptr<SdlBackend> SdlBackend::create(const Options& options, std::string& error) {
  auto impl = std::make_unique<Impl>(options);
  if (!impl->start(error)) return nullptr;
  std::unique_ptr<SdlBackend> backend(new SdlBackend(std::move(impl)));
  backend->impl_->quitHandler = &backend->quitHandler;
  return backend;
}

SdlBackend::SdlBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SdlBackend::~SdlBackend() = default;

void SdlBackend::openDisplay() {
  impl_->openDisplay();
}
void SdlBackend::show(const Screen& screen) {
  impl_->show(screen);
}
void SdlBackend::pumpKeys(TypeAhead& typeAhead) {
  impl_->pumpKeys(typeAhead);
}
bool SdlBackend::quitRequested() const {
  return impl_->quitRequested();
}
void SdlBackend::idle() {
  impl_->idle();
}
ToneDriver& SdlBackend::toneDriver() {
  return impl_->toneDriver();
}
void SdlBackend::restore() {
  impl_->restore();
}

}  // namespace console
