// The tone player: the tone queue and the per-tick step that sounds its entries.
//
// A plain clocked model: whoever owns it calls tick() once per player tick (2048 periods of the
// 1193180 Hz timer clock) and serialises every other call with the ticks. It allocates nothing.
#pragma once

#include <array>
#include <cstdint>

#include "console/tunes.h"

namespace console {

inline constexpr std::int64_t kTimerClockHz = 1193180;
inline constexpr std::int64_t kTimerPeriodsPerTick = 2048;

class TonePlayer {
 public:
  static constexpr int kQueueCapacity = 38;

  // What a tick did to the voice.
  struct Change {
    enum class Kind { none, entryStarted, stopped } kind = Kind::none;
    SoundEntry entry;  // for entryStarted
  };

  // Adds an entry at the back; false when the queue is full.
  bool queue(const SoundEntry& entry);
  // Starts the player if it is stopped; ticks left is 0, so the first tick takes an entry.
  void start();
  // Stops at once and drops the queue.
  void stopAndDrop();
  // One player tick.
  Change tick();
  // Runs `ticks` ticks that only count the sounding entry down, at once: fewer than ticksLeft()
  // of a running player, so that none of them takes an entry or stops it.
  void countDown(std::uint32_t ticks) { ticksLeft_ -= ticks; }

  bool running() const { return running_; }
  bool queueFull() const { return count_ == kQueueCapacity; }
  int queued() const { return count_; }
  int waitingCount() const { return waiting_; }
  std::uint32_t ticksLeft() const { return ticksLeft_; }
  // The waiting count is at most 1 and ticks left is at most 1.
  bool nearlyIdle() const { return waiting_ <= 1 && ticksLeft_ <= 1; }
  // The frequency now sounding; 0 when silent.
  std::uint16_t sounding() const { return sounding_; }

 private:
  std::array<SoundEntry, kQueueCapacity> queue_{};
  int head_ = 0;
  int count_ = 0;
  bool running_ = false;
  int waiting_ = 0;              // counted entries queued that have not started
  std::uint32_t ticksLeft_ = 0;  // of the entry now sounding
  std::uint16_t sounding_ = 0;
};

}  // namespace console
