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
  lockPlayer();
  catchUpLocked();
  const TonePlayer now = player_;
  unlockPlayer();
  return now;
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
  lockPlayer();
  catchUpLocked();
  if (condition(player_)) {
    unlockPlayer();
    return true;
  }
  while (true) {
    const std::uint64_t tick = tickWhen(condition);
    // The waiter sleeps with the player's lock released.
    unlockPlayer();
    const bool keepWaiting = waiter.idleUntil(tick);
    lockPlayer();
    catchUpLocked();
    if (condition(player_)) break;
    if (!keepWaiting) {
      unlockPlayer();
      return false;
    }
  }
  waitReturned(ticksRun_);
  unlockPlayer();
  return true;
}

bool ClockedToneDriver::queue(const SoundEntry& entry, ToneWaiter& waiter) {
  while (true) {
    lockPlayer();
    catchUpLocked();
    if (player_.queue(entry)) {
      queued(entry);
      unlockPlayer();
      return true;
    }
    // Full: the player must run to make room.
    startLocked();
    unlockPlayer();
    if (!waitFor(waiter, hasRoom)) return false;
  }
}

void ClockedToneDriver::start() {
  lockPlayer();
  catchUpLocked();
  startLocked();
  unlockPlayer();
}

bool ClockedToneDriver::waitNearlyIdle(ToneWaiter& waiter) {
  lockPlayer();
  catchUpLocked();
  if (player_.nearlyIdle()) {
    unlockPlayer();
    return true;
  }
  // A stopped player with more than one counted entry waiting would never get there by itself.
  startLocked();
  nearlyIdleSeen_ = false;
  unlockPlayer();
  return waitFor(
      waiter, [this](const TonePlayer& player) { return nearlyIdleSeen_ || nearlyIdle(player); });
}

bool ClockedToneDriver::waitStopped(ToneWaiter& waiter) {
  return waitFor(waiter, stopped);
}

void ClockedToneDriver::stopAndDrop() {
  lockPlayer();
  catchUpLocked();
  const bool wasRunning = player_.running();
  const std::uint32_t unsounded = wasRunning ? player_.ticksLeft() : 0;
  player_.stopAndDrop();
  dropped(wasRunning, unsounded);
  unlockPlayer();
}

}  // namespace console
