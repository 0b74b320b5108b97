// A tone driver on a virtual clock: time stands still until the program waits or idles, and a
// wait advances the clock tick by tick. Deterministic; used by the headless back-end and tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "console/sound.h"

namespace console {

// Something the listener would hear, stamped with the tick at which it happens.
struct SoundEvent {
  enum class Kind { entryStarted, stopped, silenced, bell } kind;
  std::uint64_t tick;
  SoundEntry entry;  // for entryStarted
  bool operator==(const SoundEvent&) const = default;
};

class VirtualToneDriver final : public ToneDriver {
 public:
  // The waits always reach their condition: a virtual clock has no quit.
  bool queue(const SoundEntry& entry) override;
  void start() override;
  bool waitNearlyIdle() override;
  bool waitStopped() override;
  void stopAndDrop() override;
  void ringBell() override;

  // Runs `ticks` player ticks.
  void advance(std::uint64_t ticks);
  // Ticks since the start.
  std::uint64_t now() const { return now_; }
  const TonePlayer& player() const { return player_; }
  const std::vector<SoundEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  // Called after every tick with the new time (tests look at the screen there).
  std::function<void(std::uint64_t)> onTick;

 private:
  void step();

  TonePlayer player_;
  std::uint64_t now_ = 0;
  std::vector<SoundEvent> events_;
};

}  // namespace console
