// The tone player's start rule, its nearly-idle latch, the catch-up of due ticks and the one wait
// loop that every driver shares.
#include "console/clocked_tone_driver.h"

namespace console {

namespace {

// How far a wait looks ahead for the tick of its condition; a wait that looks no further sleeps
// until then and looks again.
constexpr std::uint64_t kLookAhead = 1u << 21;

bool nearlyIdle(const TonePlayer& player) {
  return player.nearlyIdle();
}
bool hasRoom(const TonePlayer& player) {
  return !player.queueFull();
}
bool stopped(const TonePlayer& player) {
  return !player.running();
}

}  // namespace

TonePlayer ClockedToneDriver::player() {
  std::lock_guard lock(mutex_);
  catchUpLocked();
  return player_;
}

void ClockedToneDriver::catchUpLocked() {
  if (!player_.running()) return;
  const std::uint64_t due = ticksDue();
  while (player_.running() && ticksRun_ < due) {
    ++ticksRun_;
    const TonePlayer::Change change = player_.tick();
    // The nearly-idle state may last a single tick: keep it for a waiter that looks later.
    const bool becameNearlyIdle = player_.nearlyIdle() && !nearlyIdleSeen_;
    if (player_.nearlyIdle()) nearlyIdleSeen_ = true;
    ticked(change, ticksRun_, change.kind != TonePlayer::Change::Kind::none || becameNearlyIdle);
  }
}

void ClockedToneDriver::startLocked() {
  if (player_.running()) return;
  player_.start();
  ticksRun_ = 0;
  runStarted();
}

template <typename Condition>
std::uint64_t ClockedToneDriver::tickWhen(Condition condition) const {
  TonePlayer future = player_;
  std::uint64_t tick = ticksRun_;
  while (future.running() && tick - ticksRun_ < kLookAhead) {
    // The ticks that only count the sounding entry down change nothing a wait looks for.
    const std::uint32_t left = future.ticksLeft();
    if (left > 2) {
      future.countDown(left - 2);
      tick += left - 2;
    }
    ++tick;
    future.tick();
    if (condition(future)) return tick;
  }
  return tick;
}

template <typename Condition>
bool ClockedToneDriver::waitFor(ToneWaiter& waiter, Condition condition) {
  std::unique_lock lock(mutex_);
  catchUpLocked();
  if (condition(player_)) return true;
  while (true) {
    const std::uint64_t tick = tickWhen(condition);
    lock.unlock();
    const bool keepWaiting = waiter.idleUntil(tick);
    lock.lock();
    catchUpLocked();
    if (condition(player_)) break;
    if (!keepWaiting) return false;
  }
  waitReturned(ticksRun_);
  return true;
}

bool ClockedToneDriver::queue(const SoundEntry& entry, ToneWaiter& waiter) {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      catchUpLocked();
      if (player_.queue(entry)) {
        queued(entry);
        return true;
      }
      // Full: the player must run to make room.
      startLocked();
    }
    if (!waitFor(waiter, hasRoom)) return false;
  }
}

void ClockedToneDriver::start() {
  std::lock_guard lock(mutex_);
  catchUpLocked();
  startLocked();
}

bool ClockedToneDriver::waitNearlyIdle(ToneWaiter& waiter) {
  {
    std::lock_guard lock(mutex_);
    catchUpLocked();
    if (player_.nearlyIdle()) return true;
    // A stopped player with more than one counted entry waiting would never get there by itself.
    startLocked();
    nearlyIdleSeen_ = false;
  }
  return waitFor(
      waiter, [this](const TonePlayer& player) { return nearlyIdleSeen_ || nearlyIdle(player); });
}

bool ClockedToneDriver::waitStopped(ToneWaiter& waiter) {
  return waitFor(waiter, stopped);
}

void ClockedToneDriver::stopAndDrop() {
  std::lock_guard lock(mutex_);
  catchUpLocked();
  const bool wasRunning = player_.running();
  const std::uint32_t unsounded = wasRunning ? player_.ticksLeft() : 0;
  player_.stopAndDrop();
  dropped(wasRunning, unsounded);
}

}  // namespace console
