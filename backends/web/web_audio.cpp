// The page's audio clock, the scheduling of the player's entries with the worklet, and the
// length of a sleep before a tick.
#include "backends/web/web_audio.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>

#include "console/square_wave.h"

namespace web {

using console::kTimerClockHz;
using console::kTimerPeriodsPerTick;
using console::SoundEntry;
using console::SquareWave;

namespace {

// The page's side (page.js): the audio context and the worklet that renders the voice.
// The sample rate of the running audio, 0 when there is none.
// clang-format off
EM_JS(double, web_audio_rate, (), { return LogicTrainerPage.audioRate(); });
// clang-format on
// The frame that the audio rendering has reached.
// clang-format off
EM_JS(double, web_audio_frame, (), { return LogicTrainerPage.audioFrame(); });
// clang-format on
// True while the audio rendering stands still (a wait then looks again soon).
// clang-format off
EM_JS(bool, web_audio_stalled, (), { return LogicTrainerPage.audioStalled(); });
// clang-format on
// The frame chosen for the start of a run: a little ahead of the rendering.
// clang-format off
EM_JS(double, web_audio_start_frame, (), { return LogicTrainerPage.startFrame(); });
// clang-format on
// The worklet's frame of tick 1 of run `run`; -1 until the worklet has begun it.
// clang-format off
EM_JS(double, web_audio_first_frame, (int run), { return LogicTrainerPage.firstFrame(run); });
// clang-format on
// clang-format off
EM_JS(void, web_audio_post, (int kind, int run, double tick, int frequency, double ticks),
      { LogicTrainerPage.postVoice(kind, run, tick, frequency, ticks); });
// clang-format on
// A wait of the player returned (kept for measurements).
// clang-format off
EM_JS(void, web_audio_note_return, (int run, double tick),
      { LogicTrainerPage.noteReturn(run, tick); });
// clang-format on
// clang-format off
EM_JS(double, web_now, (), { return performance.now(); });
// clang-format on

// What the worklet is told (the numbers page.js and voice_worklet.js use).
enum VoiceMessage { kStart = 1, kSegment = 2, kCut = 3, kBell = 4 };

// Every run of the player gets a number of its own, also across restarts of the program.
std::uint32_t lastRun = 0;

constexpr double kTickMilliseconds = 1000.0 * kTimerPeriodsPerTick / kTimerClockHz;
// The longest a wait sleeps before it looks again (keys and presents wake it earlier).
constexpr double kLongestSleep = 250;
// How late a timer of the page may come: a millisecond or two, and timers that nest are held to
// at least 4 ms; some engines (Firefox) let a long one come later by up to a tenth of its length,
// 10 ms at the most.
constexpr double kTimerLateness = 5;
constexpr double kLongTimerLateness = 10;
// How often a wait looks while the rendering stands still: one that resumes may catch up on what
// it missed in one burst, which a long sleep would pass by.
constexpr double kStalledLook = 10;

// The largest k whose first sample, samplesForTicks(k), lies at or before frame `frames`.
std::uint64_t ticksForFrames(std::int64_t frames, std::int64_t rate) {
  if (frames < 0) return 0;
  const std::int64_t perTick = kTimerPeriodsPerTick * rate;
  return static_cast<std::uint64_t>(((frames + 1) * kTimerClockHz - 1) / perTick);
}

}  // namespace

WebToneDriver::WebToneDriver() : madeAt_(web_now()) {}

std::uint64_t WebToneDriver::now() const {
  const double elapsed = web_now() - madeAt_;
  return elapsed <= 0 ? 0 : static_cast<std::uint64_t>(elapsed / kTickMilliseconds);
}

std::uint64_t WebToneDriver::ticksDue() {
  if (!audioRun_) {
    const double elapsed = web_now() - startedAt_;
    return elapsed <= 0 ? 0 : static_cast<std::uint64_t>(elapsed / kTickMilliseconds);
  }
  // The worklet starts a run on the frame chosen for it, or a little later when the start reached
  // it late, and says which as soon as the start reaches it. Until then the ticks are counted from
  // the chosen frame: the entries keep their ticks (the worklet sounds them from the frame it
  // began on), so the sound is the same either way, and the waits, which the program's next
  // entries depend on, are not held back. A start that came late made the waits before its word
  // return early by as much; the ticks then stand still until they are due again.
  if (!startKnown_) {
    const double started = web_audio_first_frame(static_cast<int>(run_));
    if (started >= 0) {
      firstFrame_ = started;
      startKnown_ = true;
    }
  }
  const auto frames = static_cast<std::int64_t>(web_audio_frame() - firstFrame_);
  const std::uint64_t due =
      frames < 0 ? 0 : 1 + ticksForFrames(frames, static_cast<std::int64_t>(sampleRate_));
  return std::max(due, ticksOfRun());
}

double WebToneDriver::millisecondsUntil(std::uint64_t tick) {
  if (!audioRun_) return std::max(0.0, startedAt_ + tick * kTickMilliseconds - web_now());
  const double frame =
      firstFrame_ + static_cast<double>(SquareWave::samplesForTicks(
                        static_cast<std::int64_t>(tick) - 1, static_cast<int>(sampleRate_)));
  return std::max(0.0, (frame - web_audio_frame()) * 1000.0 / sampleRate_);
}

double WebToneDriver::sleepBefore(std::uint64_t tick) {
  const double until = millisecondsUntil(tick);
  const double longest = audioRun_ && web_audio_stalled() ? kStalledLook : kLongestSleep;
  const double lateness = kTimerLateness + std::min(kLongTimerLateness, until / 10);
  return std::min(longest, until > lateness ? until - lateness : 0);
}

void WebToneDriver::schedule(const SoundEntry& entry) {
  if (audioRun_) {
    web_audio_post(kSegment, static_cast<int>(run_), static_cast<double>(scheduleEnd_),
                   entry.frequency, entry.duration);
  }
  // The player takes the next entry on the tick on which this one ends; an entry of no ticks
  // still holds the player for the one tick on which it is taken.
  scheduleEnd_ += std::max<std::uint32_t>(entry.duration, 1);
}

void WebToneDriver::runStarted() {
  run_ = ++lastRun;
  scheduleEnd_ = 1;  // the first tick after the start takes the first entry
  sampleRate_ = web_audio_rate();
  audioRun_ = sampleRate_ > 0;
  if (audioRun_) {
    // Tick 1 comes a little ahead of the rendering, so that the start reaches the worklet first.
    firstFrame_ = web_audio_start_frame();
    startKnown_ = false;
    web_audio_post(kStart, static_cast<int>(run_), firstFrame_, 0, 0);
  } else {
    startedAt_ = web_now();
  }
  for (int i = 0; i < unscheduledCount_; ++i) schedule(unscheduled_[i]);
  unscheduledCount_ = 0;
}

void WebToneDriver::queued(const SoundEntry& entry) {
  if (playerLocked().running()) {
    schedule(entry);
  } else {
    unscheduled_[unscheduledCount_++] = entry;
  }
}

void WebToneDriver::waitReturned(std::uint64_t tick) {
  web_audio_note_return(static_cast<int>(run_), static_cast<double>(tick));
}

void WebToneDriver::dropped(bool wasRunning, std::uint32_t) {
  // The sound ends where the player stopped: nothing of the ticks it had not reached is heard.
  if (wasRunning && audioRun_) {
    web_audio_post(kCut, static_cast<int>(run_), static_cast<double>(ticksOfRun()), 0, 0);
  }
  unscheduledCount_ = 0;
}

void WebToneDriver::ringBell() {
  if (web_audio_rate() > 0) web_audio_post(kBell, 0, 0, 0, 0);
}

}  // namespace web
