// The tone output of the web back-end: the tone player, ticked on the clock of the page's audio
// rendering; the waits are the console's, and give the page back to the browser through the
// back-end.
//
// The player runs on the page's main thread, as the program's own state. Its ticks are counted in
// samples of the audio worklet that renders the voice: tick k of a run of the player (from one
// start until it stops) lies samplesForTicks(k - 1) frames after the run's first frame, which the
// driver chooses a little ahead of the rendering so that the start reaches the worklet in time
// (the worklet answers with a later frame when it did not). Every entry is scheduled with the
// worklet the moment it is queued or the player starts, at the tick at which the player will take
// it (the queue decides it), so a tune already queued plays to its end in the worklet,
// sample-exact, however seldom the browser lets the page run (a tab in the background). The ticks
// fall due on the page's view of the rendering, which runs ahead of it where the worklet takes its
// messages late (so that an entry queued on the tick before it still comes in time). Without audio
// (none offered, not yet allowed) the ticks follow performance.now().
#pragma once

#include <array>
#include <cstdint>

#include "console/clocked_tone_driver.h"

namespace web {

class WebToneDriver final : public console::ClockedToneDriver {
 public:
  WebToneDriver();
  void ringBell() override;
  // Player ticks by performance.now() since the driver was made.
  std::uint64_t now() const override;
  // Only a back-end can give the page back to the browser: without one, the driver waits for
  // nothing (the ticks due run at the next look).
  void sleepUntil(std::uint64_t) override {}
  // How long the page may sleep before tick `tick` of the current run is due: timers come late,
  // so the last stretch before the tick is spent in short yields.
  double sleepBefore(std::uint64_t tick);

 private:
  void runStarted() override;
  std::uint64_t ticksDue() override;
  void queued(const console::SoundEntry& entry) override;
  void dropped(bool wasRunning, std::uint32_t unsoundedTicks) override;
  void waitReturned(std::uint64_t tick) override;
  // Milliseconds until tick `tick` of the current run is due (0 when it is).
  double millisecondsUntil(std::uint64_t tick);
  // Schedules an entry that the player will take at `scheduleEnd_`.
  void schedule(const console::SoundEntry& entry);

  std::uint64_t scheduleEnd_ = 0;  // the tick at which the player takes the next entry queued
  std::uint32_t run_ = 0;          // the current run's number, shared with the worklet
  bool audioRun_ = false;          // the current run is on the worklet's clock
  double sampleRate_ = 0;
  double firstFrame_ = 0;    // the worklet's frame of tick 1 of the current run
  bool startKnown_ = false;  // the worklet has said on which frame it started the run
  double startedAt_ = 0;     // performance.now() at the start of a run without audio
  double madeAt_ = 0;        // performance.now() when the driver was made
  // Entries queued while the player was stopped: they are scheduled when it starts.
  std::array<console::SoundEntry, console::TonePlayer::kQueueCapacity> unscheduled_{};
  int unscheduledCount_ = 0;
};

}  // namespace web
