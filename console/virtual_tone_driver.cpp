// The tone player ticked by a virtual clock that moves only when the program waits or idles.
#include "console/virtual_tone_driver.h"

namespace console {

bool VirtualToneDriver::queue(const SoundEntry& entry) {
  // A full queue makes room only while the player runs.
  while (!player_.queue(entry)) {
    player_.start();
    step();
  }
  return true;
}

void VirtualToneDriver::start() {
  player_.start();
}

bool VirtualToneDriver::waitNearlyIdle() {
  // A stopped player with more than one counted entry waiting would never get there by itself.
  if (!player_.nearlyIdle() && !player_.running()) player_.start();
  while (!player_.nearlyIdle()) step();
  return true;
}

bool VirtualToneDriver::waitStopped() {
  while (player_.running()) step();
  return true;
}

void VirtualToneDriver::stopAndDrop() {
  player_.stopAndDrop();
  events_.push_back({SoundEvent::Kind::silenced, now_, {}});
}

void VirtualToneDriver::ringBell() {
  events_.push_back({SoundEvent::Kind::bell, now_, {}});
}

void VirtualToneDriver::advance(std::uint64_t ticks) {
  for (std::uint64_t i = 0; i < ticks; ++i) step();
}

void VirtualToneDriver::step() {
  ++now_;
  const TonePlayer::Change change = player_.tick();
  if (change.kind == TonePlayer::Change::Kind::entryStarted) {
    events_.push_back({SoundEvent::Kind::entryStarted, now_, change.entry});
  } else if (change.kind == TonePlayer::Change::Kind::stopped) {
    events_.push_back({SoundEvent::Kind::stopped, now_, {}});
  }
  if (onTick) onTick(now_);
}

}  // namespace console
