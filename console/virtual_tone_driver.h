// A tone driver on a virtual clock: time stands still until the program waits or idles, and a
// wait advances the clock tick by tick. Deterministic; used by the headless back-end and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/clocked_tone_driver.h"

namespace console {

// Something the listener would hear, stamped with the tick at which it happens.
struct SoundEvent {
  enum class Kind { entryStarted, stopped, silenced, bell } kind;
  std::uint64_t tick;
  SoundEntry entry;  // for entryStarted
  bool operator==(const SoundEvent&) const = default;
};

class VirtualToneDriver final : public ClockedToneDriver {
 public:
  void ringBell() override;
  // Advances the clock tick by tick until tick `tick` of the current run (or until the player
  // stops): a virtual clock has no quit, and nothing but the player changes during a wait.
  void sleepUntil(std::uint64_t tick) override;

  // Runs `ticks` player ticks.
  void advance(std::uint64_t ticks);
  // Ticks since the start.
  std::uint64_t now() const override { return now_; }
  const std::vector<SoundEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  // Called after every tick with the new time (tests look at the screen there).
  std::function<void(std::uint64_t)> onTick;

 private:
  void runStarted() override { runStartedAt_ = now_; }
  std::uint64_t ticksDue() override { return now_ - runStartedAt_; }
  void ticked(const TonePlayer::Change& change, std::uint64_t tick, bool waitersMayWake) override;
  void dropped(bool wasRunning, std::uint32_t unsoundedTicks) override;
  // One tick of the clock.
  void step();

  std::uint64_t now_ = 0;
  std::uint64_t runStartedAt_ = 0;  // the clock at the start of the player's current run
  std::vector<SoundEvent> events_;
};

}  // namespace console
