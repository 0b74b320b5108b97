// A tone driver in real time: the player ticks every 2048 periods of the 1193180 Hz timer clock by
// the steady clock, independent of any audio device, catching up on late ticks so that none is
// lost or doubled. A thread runs the ticks; it wakes only for those that change what the program
// can see and runs the plain count-downs between them as it gets there, or as the program looks.
// Each entry the player starts is passed to an audio output, which renders it for its exact length.
// With no audio output the program runs silent and keeps time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "console/audio_stream.h"
#include "console/sound.h"

namespace console {

class RealtimeToneDriver final : public ToneDriver {
 public:
  // What the service of a wait answers: whether to go on waiting (false: a quit was requested),
  // and how soon it wants to be called again.
  struct ServiceReply {
    bool keepWaiting = true;
    std::chrono::nanoseconds callAgainIn{std::chrono::milliseconds(16)};
  };
  using Service = std::function<ServiceReply()>;

  // `audio` may be null (silent). `service` is called on the program's thread while a wait lasts
  // (to keep the window alive), as often as it asks; when it answers not to go on (a quit was
  // requested) the wait returns false at once. Throws std::system_error when the player's thread
  // cannot be started.
  RealtimeToneDriver(AudioOutput* audio, Service service);
  ~RealtimeToneDriver() override;

  bool queue(const SoundEntry& entry) override;
  void start() override;
  bool waitNearlyIdle() override;
  bool waitStopped() override;
  void stopAndDrop() override;
  void ringBell() override;

  // Player ticks run since the driver was made (for measurements; the count-downs before the next
  // tick that matters may still be to run).
  std::uint64_t ticksRun() const { return ticksRun_.load(); }

 private:
  void run();
  template <typename Condition>
  bool waitFor(Condition condition);
  // Both with the mutex held.
  void startLocked();
  void tickLocked(std::chrono::steady_clock::time_point due);
  void catchUpLocked(std::chrono::steady_clock::time_point now);

  AudioOutput* audio_;
  Service service_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a tick changed what a wait may wait for
  std::condition_variable wake_;     // the player was started, or the driver closes
  TonePlayer player_;
  bool nearlyIdleSeen_ = false;  // latched by the player thread at a nearly-idle tick
  bool closing_ = false;
  std::uint64_t startGeneration_ = 0;                // counts the starts of a stopped player
  std::chrono::steady_clock::time_point startedAt_;  // of the latest start: tick 0 of its schedule
  std::uint64_t ticksSinceStart_ = 0;                // ticks run since then
  std::atomic<std::uint64_t> ticksRun_{0};
  std::thread thread_;
};

}  // namespace console
