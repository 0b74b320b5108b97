// The tone player on the page's clock: each run anchored once, its ticks counted from there, its
// entries scheduled with the worklet by tick, and the length of a sleep before a tick.
#include "backends/web/web_audio.h"

#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>

namespace web {

using console::kTimerClockHz;
using console::kTimerPeriodsPerTick;
using console::SoundEntry;

namespace {

// The page's side (page.js, audio_clock.js). Anchors run `run` now: the page's time of its start,
// or -1 while the sound is still starting (the run waits for it).
// clang-format off
EM_JS(double, web_audio_anchor, (int run), { return LogicTrainerPage.anchorRun(run); });
// clang-format on
// Whether run `run` sounds: one that started silently joins the sound once the device runs.
// clang-format off
EM_JS(bool, web_audio_join, (int run), { return LogicTrainerPage.joinRun(run); });
// clang-format on
// A message to the voice of run `run` (dropped for a run that sounds nowhere).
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
enum VoiceMessage { kSegment = 2, kCut = 3, kBell = 4 };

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
// How often a run that waits for the sound to start looks again.
constexpr double kAnchorLook = 10;

}  // namespace

WebToneDriver::WebToneDriver() : madeAt_(web_now()) {}

std::uint64_t WebToneDriver::now() const {
  const double elapsed = web_now() - madeAt_;
  return elapsed <= 0 ? 0 : static_cast<std::uint64_t>(elapsed / kTickMilliseconds);
}

bool WebToneDriver::anchored() {
  if (anchored_) return true;
  const double time = web_audio_anchor(static_cast<int>(run_));
  if (time < 0) return false;
  anchored_ = true;
  startedAt_ = time;
  for (int i = 0; i < pendingCount_; ++i) post(pending_[i].entry, pending_[i].tick);
  pendingCount_ = 0;
  return true;
}

std::uint64_t WebToneDriver::ticksDue() {
  if (!anchored()) return 0;
  // A run that started silently joins the sound from where it is, while it goes on.
  if (!sounds_) sounds_ = web_audio_join(static_cast<int>(run_));
  // Tick k falls due k ticks after the start, as on the native steady clock.
  const double elapsed = web_now() - startedAt_;
  const std::uint64_t due =
      elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed / kTickMilliseconds);
  return std::max(due, ticksOfRun());
}

double WebToneDriver::sleepBefore(std::uint64_t tick) {
  if (!anchored()) return kAnchorLook;
  const double until =
      std::max(0.0, startedAt_ + static_cast<double>(tick) * kTickMilliseconds - web_now());
  const double lateness = kTimerLateness + std::min(kLongTimerLateness, until / 10);
  return std::min(kLongestSleep, until > lateness ? until - lateness : 0);
}

void WebToneDriver::post(const SoundEntry& entry, std::uint64_t tick) {
  web_audio_post(kSegment, static_cast<int>(run_), static_cast<double>(tick), entry.frequency,
                 entry.duration);
}

void WebToneDriver::schedule(const SoundEntry& entry) {
  if (anchored_) {
    post(entry, scheduleEnd_);
  } else {
    pending_[pendingCount_++] = {entry, scheduleEnd_};
  }
  // The player takes the next entry on the tick on which this one ends; an entry of no ticks
  // still holds the player for the one tick on which it is taken.
  scheduleEnd_ += std::max<std::uint32_t>(entry.duration, 1);
}

void WebToneDriver::runStarted() {
  run_ = ++lastRun;
  scheduleEnd_ = 1;  // the first tick after the start takes the first entry
  anchored_ = false;
  sounds_ = false;
  pendingCount_ = 0;
  for (int i = 0; i < unscheduledCount_; ++i) schedule(unscheduled_[i]);
  unscheduledCount_ = 0;
  anchored();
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
  if (wasRunning && anchored_) {
    web_audio_post(kCut, static_cast<int>(run_), static_cast<double>(ticksOfRun()), 0, 0);
  }
  unscheduledCount_ = 0;
  pendingCount_ = 0;
}

void WebToneDriver::ringBell() {
  web_audio_post(kBell, 0, 0, 0, 0);
}

}  // namespace web
