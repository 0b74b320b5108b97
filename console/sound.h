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

// Who ticks the tone player, and how the program waits for it. Every call comes from the
// program's thread; the driver serialises it with the ticks. A wait returns false, before its
// condition holds, when the back-end's quit cut it short; the program then ends.
class ToneDriver {
 public:
  virtual ~ToneDriver() = default;
  // Adds an entry; when the queue is full, starts the player and waits until it has room. False
  // (nothing queued) when a quit cut the wait short.
  virtual bool queue(const SoundEntry& entry) = 0;
  // Starts the player if it is stopped.
  virtual void start() = 0;
  // Returns once the player is nearly idle: at once if it is now, else at the first tick at which
  // it is. Never misses the one-tick nearly-idle state.
  virtual bool waitNearlyIdle() = 0;
  // Returns once the player has stopped.
  virtual bool waitStopped() = 0;
  // Silences the voice at once and drops the queue.
  virtual void stopAndDrop() = 0;
  // Rings the system bell now. A bell rung while one still sounds restarts it; bells never pile up.
  virtual void ringBell() = 0;
};

class Sound {
 public:
  explicit Sound(ToneDriver& driver) : driver_(driver) {}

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
  MusicSettings settings_;
};

}  // namespace console
