// The tone output of the web back-end: the tone player, ticked on the page's steady clock
// (performance.now); the waits are the console's, and give the page back to the browser through
// the back-end.
//
// The player runs on the page's main thread, as the program's own state. Each run of the player
// (from one start until it stops) is anchored once, when it starts (audio_clock.js): on that
// moment of the page's clock, and on the frame the rendering reaches a fixed lead later, on which
// the voice in the audio worklet starts the run. Tick k of the run is due k ticks after the start,
// counted on the page's clock as the native real-time driver counts them on the steady clock; the
// voice sounds it samplesForTicks(k - 1) frames after the run's first frame. Every entry is
// scheduled with the worklet the moment it is queued or the run is anchored, at the tick at which
// the player will take it (the queue decides it), so a tune already queued plays to its end in the
// worklet, sample-exact, however seldom the browser lets the page run (a tab in the background).
// While the sound is still starting, a run waits for it: its ticks are not yet due and its entries
// wait with it. Without sound the runs are anchored all the same, and only the worklet is missing;
// a run that started so joins the sound from where it is when the device starts later.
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
  struct Pending {
    console::SoundEntry entry;
    std::uint64_t tick = 0;
  };

  void runStarted() override;
  std::uint64_t ticksDue() override;
  void queued(const console::SoundEntry& entry) override;
  void dropped(bool wasRunning, std::uint32_t unsoundedTicks) override;
  void waitReturned(std::uint64_t tick) override;
  // Anchors the current run unless it is anchored already; false while the sound still starts.
  bool anchored();
  // Schedules an entry that the player will take at `scheduleEnd_`.
  void schedule(const console::SoundEntry& entry);
  // Tells the worklet of an entry that the player takes at tick `tick` of the current run.
  void post(const console::SoundEntry& entry, std::uint64_t tick);

  std::uint64_t scheduleEnd_ = 0;  // the tick at which the player takes the next entry queued
  std::uint32_t run_ = 0;          // the current run's number, shared with the worklet
  bool anchored_ = false;          // the current run has its start
  bool sounds_ = false;            // the current run sounds (or joined the sound)
  double startedAt_ = 0;           // performance.now() of the current run's start
  double madeAt_ = 0;              // performance.now() when the driver was made
  // Entries queued while the player was stopped: they are scheduled when it starts.
  std::array<console::SoundEntry, console::TonePlayer::kQueueCapacity> unscheduled_{};
  int unscheduledCount_ = 0;
  // Entries of the current run scheduled before it was anchored: told the worklet then. The
  // player takes none of them before (no tick is due), so the queue bounds them.
  std::array<Pending, console::TonePlayer::kQueueCapacity> pending_{};
  int pendingCount_ = 0;
};

}  // namespace web
