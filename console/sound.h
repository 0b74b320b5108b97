// The console's sound: playTune, playTone and beep over a tone player that some driver ticks.
//
// The driver decides what a player tick is in time: a virtual clock in the headless back-end,
// a steady real-time clock (with a real audio device, or none) in the program.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/tone_player.h"
#include "console/tunes.h"

namespace console {

// How the program gives the processor away while it waits for the tone player: the back-end's
// verb for the waits, which the console passes to them.
class ToneWaiter {
 public:
  virtual ~ToneWaiter() = default;
  // Gives the processor away until tick `tick` of the player's current run is due by the clock
  // of the back-end's tone driver, or sooner when something may have changed (a key, a window
  // event, the player); looks after the display meanwhile. The wait looks again when it returns.
  // False when a quit was requested: the wait ends.
  virtual bool idleUntil(std::uint64_t tick) = 0;
};

// Who ticks the tone player, and how the program waits for it. Every call comes from the
// program's thread; the driver serialises it with the ticks. A wait gives the processor away
// through `waiter` and returns false, before its condition holds, when the waiter reports a quit;
// the program then ends.
class ToneDriver {
 public:
  virtual ~ToneDriver() = default;
  // Adds an entry; when the queue is full, starts the player and waits until it has room. False
  // (nothing queued) when a quit cut the wait short.
  virtual bool queue(const SoundEntry& entry, ToneWaiter& waiter) = 0;
  // Starts the player if it is stopped.
  virtual void start() = 0;
  // Returns once the player is nearly idle: at once if it is now, else at the first tick at which
  // it is. Never misses the one-tick nearly-idle state.
  virtual bool waitNearlyIdle(ToneWaiter& waiter) = 0;
  // Returns once the player has stopped.
  virtual bool waitStopped(ToneWaiter& waiter) = 0;
  // Silences the voice at once and drops the queue.
  virtual void stopAndDrop() = 0;
  // Rings the system bell now. A bell rung while one still sounds restarts it; bells never pile up.
  virtual void ringBell() = 0;
  // The driver's clock: player ticks since the driver was made, whether the player runs or not
  // (the virtual clock on the headless back-end). It never goes back.
  virtual std::uint64_t now() const = 0;
};

class Sound {
 public:
  // The waits give the processor away through `waiter`.
  Sound(ToneDriver& driver, ToneWaiter& waiter) : driver_(driver), waiter_(waiter) {}

  // Each returns false, at once, when a quit cut one of its waits short.
  // Queues the tune and returns when the player is nearly idle.
  bool playTune(std::string_view tune);
  // Waits until the player is nearly idle, queues one tone of `frequency` Hz and `duration`
  // clock ticks, and returns. A duration of 0 stops the player and drops the queue.
  bool playTone(std::int16_t frequency, float duration);
  // Waits until the player has stopped, then rings the bell.
  bool beep();
  // Silences at once and drops the queue (program end).
  void silence() { driver_.stopAndDrop(); }

  const MusicSettings& settings() const { return settings_; }

 private:
  ToneDriver& driver_;
  ToneWaiter& waiter_;
  MusicSettings settings_;
};

}  // namespace console
