// The tone player's queue and its per-tick step.
#include "console/tone_player.h"

namespace console {

bool TonePlayer::queue(const SoundEntry& entry) {
  if (queueFull()) return false;
  queue_[(head_ + count_) % kQueueCapacity] = entry;
  ++count_;
  if (entry.counted) ++waiting_;
  return true;
}

void TonePlayer::start() {
  if (running_) return;
  running_ = true;
  ticksLeft_ = 0;
}

void TonePlayer::stopAndDrop() {
  running_ = false;
  head_ = 0;
  count_ = 0;
  waiting_ = 0;
  ticksLeft_ = 0;
  sounding_ = 0;
}

TonePlayer::Change TonePlayer::tick() {
  Change change;
  if (!running_) return change;
  // The entry now sounding runs on until its last tick.
  if (ticksLeft_ > 0) {
    --ticksLeft_;
    if (ticksLeft_ > 0) return change;
  }
  // It has ended: with nothing queued the voice stops.
  if (count_ == 0) {
    running_ = false;
    waiting_ = 0;
    ticksLeft_ = 0;
    sounding_ = 0;
    change.kind = Change::Kind::stopped;
    return change;
  }
  // Otherwise the oldest entry sounds from this tick on.
  const SoundEntry& entry = queue_[head_];
  head_ = (head_ + 1) % kQueueCapacity;
  --count_;
  if (entry.counted) --waiting_;
  ticksLeft_ = entry.duration;
  sounding_ = entry.frequency;
  change.kind = Change::Kind::entryStarted;
  change.entry = entry;
  return change;
}

}  // namespace console
