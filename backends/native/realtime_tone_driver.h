// A tone driver in real time: the player ticks every 2048 periods of the 1193180 Hz timer clock by
// the steady clock, independent of any audio device, catching up on late ticks so that none is
// lost or doubled. A thread runs the ticks; it wakes only for those that change what the program
// can see and runs the plain count-downs between them as it gets there, or as the program looks.
// Each entry the player starts is passed to an audio output, which renders it for its exact length.
// With no audio output the program runs silent and keeps time.
//
// The waits and their rules are the console's (ClockedToneDriver); this driver adds the steady
// clock and a sleep that the player's thread cuts short at a tick that matters.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "console/audio_stream.h"
#include "console/clocked_tone_driver.h"

namespace native {

class RealtimeToneDriver final : public console::ClockedToneDriver {
 public:
  using Clock = std::chrono::steady_clock;

  // `audio` may be null (silent). Throws std::system_error when the player's thread cannot be
  // started.
  explicit RealtimeToneDriver(console::AudioOutput* audio);
  ~RealtimeToneDriver() override;

  void ringBell() override;
  // Player ticks by the steady clock since the driver was made.
  std::uint64_t now() const override;
  void sleepUntil(std::uint64_t tick) override { sleepUntil(tick, Clock::time_point::max()); }
  // Sleeps until tick `tick` of the current run has run, or until `notAfter`, whichever comes
  // first: the player's thread ends the sleep at once when it runs a tick that changes what a
  // wait looks for (the tick a wait asks for is one).
  void sleepUntil(std::uint64_t tick, Clock::time_point notAfter);

  // Player ticks run since the driver was made (for measurements; the count-downs before the next
  // tick that matters may still be to run).
  std::uint64_t ticksRun() const { return ticksRun_.load(); }

 private:
  void run();
  void runStarted() override;
  std::uint64_t ticksDue() override;
  void ticked(const console::TonePlayer::Change& change, std::uint64_t tick,
              bool waitersMayWake) override;
  void dropped(bool wasRunning, std::uint32_t unsoundedTicks) override;
  void lockPlayer() override { mutex_.lock(); }
  void unlockPlayer() override { mutex_.unlock(); }

  console::AudioOutput* audio_;
  const Clock::time_point madeAt_ = Clock::now();
  std::mutex mutex_;                 // the player's lock, shared with the player's thread
  std::condition_variable changed_;  // a tick changed what a wait may wait for
  std::condition_variable wake_;     // the player was started, or the driver closes
  bool closing_ = false;
  std::uint64_t startGeneration_ = 0;  // counts the starts of a stopped player
  Clock::time_point startedAt_;        // of the latest start: tick 0 of its schedule
  std::uint64_t ticksDue_ = 0;         // of the current run, as far as the clock was read
  std::atomic<std::uint64_t> ticksRun_{0};
  std::thread thread_;
};

}  // namespace native
