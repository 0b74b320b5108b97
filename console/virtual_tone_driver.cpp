// The tone player ticked by a virtual clock that moves only when the program waits or idles.
#include "console/virtual_tone_driver.h"

namespace console {

void VirtualToneDriver::ringBell() {
  events_.push_back({SoundEvent::Kind::bell, now_, {}});
}

void VirtualToneDriver::sleepUntil(std::uint64_t tick) {
  // A virtual clock needs no lock: nothing runs beside the program.
  while (playerLocked().running() && ticksOfRun() < tick) step();
}

void VirtualToneDriver::advance(std::uint64_t ticks) {
  for (std::uint64_t i = 0; i < ticks; ++i) step();
}

void VirtualToneDriver::step() {
  ++now_;
  catchUpLocked();
  if (onTick) onTick(now_);
}

void VirtualToneDriver::ticked(const TonePlayer::Change& change, std::uint64_t, bool) {
  if (change.kind == TonePlayer::Change::Kind::entryStarted) {
    events_.push_back({SoundEvent::Kind::entryStarted, now_, change.entry});
  } else if (change.kind == TonePlayer::Change::Kind::stopped) {
    events_.push_back({SoundEvent::Kind::stopped, now_, {}});
  }
}

void VirtualToneDriver::dropped(bool, std::uint32_t) {
  events_.push_back({SoundEvent::Kind::silenced, now_, {}});
}

}  // namespace console
