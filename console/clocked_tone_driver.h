// The tone player on a clock: the rules of the player's waits, written once for every driver.
//
// The rules: a wait for the nearly-idle state starts a stopped player (with more than one counted
// entry waiting it would never get there by itself); the nearly-idle state, which may last a
// single tick, is latched for a waiter that looks later; a full queue starts the player and waits
// for room. A wait runs the ticks that are due, finds the tick at which its condition will hold,
// and asks its waiter (the back-end) to give the processor away until then; it looks again when
// the waiter returns, and ends early when the waiter reports a quit.
//
// A driver adds only what differs: how the ticks of a run (one start of the player until it
// stops) are counted (a virtual clock, the steady clock, the frames an audio device has
// rendered), what a tick or a cut sends to the voice, and how to sleep until a tick is due.
//
// Threads: every public call comes from the program's thread. A driver that runs ticks on a
// thread of its own (the real-time one) guards the player and everything it keeps beside it with
// a mutex of its own, behind lockPlayer() and unlockPlayer(): the calls hold it while they look
// at the player and release it while the waiter sleeps. The others need no lock.
#pragma once

#include <cstdint>

#include "console/sound.h"
#include "console/tone_player.h"

namespace console {

class ClockedToneDriver : public ToneDriver, public ToneWaiter {
 public:
  bool queue(const SoundEntry& entry, ToneWaiter& waiter) final;
  void start() final;
  bool waitNearlyIdle(ToneWaiter& waiter) final;
  bool waitStopped(ToneWaiter& waiter) final;
  void stopAndDrop() final;

  // The same waits with the driver's own sleep, for a program without a back-end (tests, tools).
  bool queue(const SoundEntry& entry) { return queue(entry, *this); }
  bool waitNearlyIdle() { return waitNearlyIdle(*this); }
  bool waitStopped() { return waitStopped(*this); }

  // The driver's own sleep as a waiter: until the tick is due, never a quit.
  bool idleUntil(std::uint64_t tick) override {
    sleepUntil(tick);
    return true;
  }
  // Sleeps until tick `tick` of the current run is due, or sooner when the player may have
  // changed what a wait looks for. Called without the player's lock held.
  virtual void sleepUntil(std::uint64_t tick) = 0;

  // A copy of the player as it is now (the ticks due by the clock run first): its queue and run
  // as a test or a tool looks at them; the program itself only queues and waits.
  TonePlayer player();

 protected:
  // --- What a driver adds: all with the player's lock held -----------------------------------
  // The player starts a run now: tick 1 of the run is the first one after this moment.
  virtual void runStarted() = 0;
  // How many ticks of the current run are due by the clock now (at least ticksOfRun()).
  virtual std::uint64_t ticksDue() = 0;
  // Tick `tick` of the run has run; `waitersMayWake` when it brought what a wait looks for (an
  // entry taken, the player stopped, the nearly-idle state).
  virtual void ticked(const TonePlayer::Change& change, std::uint64_t tick, bool waitersMayWake) {
    (void)change, (void)tick, (void)waitersMayWake;
  }
  // An entry was queued (the player running or not).
  virtual void queued(const SoundEntry& entry) { (void)entry; }
  // The player was stopped and its queue dropped; `unsoundedTicks` of the entry that sounded (if
  // the player was running) had not been reached.
  virtual void dropped(bool wasRunning, std::uint32_t unsoundedTicks) {
    (void)wasRunning, (void)unsoundedTicks;
  }
  // A wait returned at tick `tick` of the run.
  virtual void waitReturned(std::uint64_t tick) { (void)tick; }

  // --- For the driver ------------------------------------------------------------------------
  // The player's lock, for a driver whose ticks run on a thread of its own; none by default.
  // Taken and released in pairs, never held across a call that may throw: nothing done under it
  // throws (the hooks count, schedule and notify), and the waiter, which may end the program with
  // an exception, sleeps with it released.
  virtual void lockPlayer() {}
  virtual void unlockPlayer() {}
  const TonePlayer& playerLocked() const { return player_; }
  std::uint64_t ticksOfRun() const { return ticksRun_; }
  // Runs every tick that is due by the clock and has not run yet.
  void catchUpLocked();

 private:
  void startLocked();
  template <typename Condition>
  bool waitFor(ToneWaiter& waiter, Condition condition);
  // The first tick from now at which `condition` will hold, with the player left alone (at most
  // a long look ahead).
  template <typename Condition>
  std::uint64_t tickWhen(Condition condition) const;

  TonePlayer player_;
  std::uint64_t ticksRun_ = 0;   // ticks of the current run
  bool nearlyIdleSeen_ = false;  // latched at a tick at which the player was nearly idle
};

}  // namespace console
