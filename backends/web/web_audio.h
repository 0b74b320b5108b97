// The tone output of the web back-end: the tone player, ticked on the clock of the page's audio
// rendering, and the driver's waits, which give the page back to the browser.
//
// The player runs on the page's main thread, as the program's own state. Its ticks are counted in
// samples of the audio worklet that renders the voice: tick k of a run of the player (from one
// start until it stops) lies samplesForTicks(k - 1) frames after the run's first frame, which the
// driver chooses a little ahead of the rendering so that the start reaches the worklet in time
// (the worklet answers with a later frame when it did not). Every entry is scheduled with the
// worklet the moment it is queued or the player starts, at the tick at which the player will take
// it (the queue decides it), so a tune already queued plays to its end in the worklet,
// sample-exact, however seldom the browser lets the page run (a tab in the background). Without
// audio (none offered, not yet allowed) the ticks follow performance.now().
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "console/sound.h"

namespace console {

class WebToneDriver final : public ToneDriver {
 public:
  // `service` keeps the page alive while a wait lasts (keys, presents); when it returns false a
  // quit was requested and the wait returns false. `sleep(milliseconds)` gives the page back to
  // the browser for at most that long, or until an event (a key, the worklet) wakes it.
  WebToneDriver(std::function<bool()> service, std::function<void(double)> sleep);

  bool queue(const SoundEntry& entry) override;
  void start() override;
  bool waitNearlyIdle() override;
  bool waitStopped() override;
  void stopAndDrop() override;
  void ringBell() override;

  const TonePlayer& player() const { return player_; }

 private:
  // Runs the ticks that are due by the clock.
  void catchUp();
  void startIfStopped();
  // Ticks of the current run that are due now; 0 before its first frame.
  std::uint64_t ticksDue();
  // Milliseconds until tick `tick` of the current run is due (0 when it is).
  double millisecondsUntil(std::uint64_t tick);
  // Schedules an entry that the player will take at `scheduleEnd_`.
  void schedule(const SoundEntry& entry);
  template <typename Condition>
  bool waitFor(Condition condition);
  // The first tick from now at which the condition will hold, with the player left alone.
  template <typename Condition>
  std::uint64_t tickWhen(Condition condition) const;

  std::function<bool()> service_;
  std::function<void(double)> sleep_;
  TonePlayer player_;
  bool nearlyIdleSeen_ = false;    // latched at a tick at which the player was nearly idle
  std::uint64_t ticksRun_ = 0;     // ticks of the current run
  std::uint64_t scheduleEnd_ = 0;  // the tick at which the player takes the next entry queued
  std::uint32_t run_ = 0;          // the current run's number, shared with the worklet
  bool audioRun_ = false;          // the current run is on the worklet's clock
  double sampleRate_ = 0;
  double firstFrame_ = 0;  // the worklet's frame of tick 1 of the current run
  double startedAt_ = 0;   // performance.now() at the start of a run without audio
  // Entries queued while the player was stopped: they are scheduled when it starts.
  std::array<SoundEntry, TonePlayer::kQueueCapacity> unscheduled_{};
  int unscheduledCount_ = 0;
};

}  // namespace console
