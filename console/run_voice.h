// The voice of a sound device on whose frames the tone player keeps its time (the page's audio
// worklet): the timing of the voice (see Voice) that sounds the runs of the player (one start
// until it stops) entry by entry at the tick the player takes it, with the bell mixed in. Whoever
// runs the player schedules every entry the moment it knows its tick, so the voice's timing never
// depends on how often that side may run.
//
// A run's tick 1 is the first frame the voice renders after the run's start; the timeline then
// counts ticks from there exactly as the audio stream counts them from its first segment, so every
// entry lasts exactly its number of samples. Between the entries of a run (and after its last) the
// voice sounds silence one tick at a time, so an entry scheduled late still ends on its tick. A cut
// ends the run at its tick, or at once when the voice is already past it. One thread; nothing
// allocates after construction.
#pragma once

#include <array>
#include <cstdint>

#include "console/voice.h"

namespace console {

class RunVoice {
 public:
  static constexpr int kScheduleCapacity = 128;

  explicit RunVoice(int sampleRate) : voice_(sampleRate) {}

  // Run `run` starts at the next frame rendered: whatever sounds is cut, the schedule emptied.
  void start(std::uint32_t run);
  // The player of run `run` takes an entry at tick `tick`: `frequency` Hz (0: silence) for
  // `ticks` ticks. Ignored for any other run, after a cut, or with the schedule full. Returns
  // whether it came late: the voice has already begun its tick, so that it sounds shortened to
  // the ticks still to come, if at all.
  bool segment(std::uint32_t run, std::uint64_t tick, std::uint16_t frequency, std::uint32_t ticks);
  // Run `run` stops at tick `tick`: nothing after it sounds.
  void cut(std::uint32_t run, std::uint64_t tick);
  // Rings the bell now (see Bell).
  void bell() { voice_.ringBell(); }
  // Renders the next `count` frames into `out`.
  void render(float* out, int count);

 private:
  struct Scheduled {
    std::uint64_t tick = 0;
    std::uint16_t frequency = 0;
    std::uint32_t ticks = 0;
  };

  // The voice's timing (see Voice::render).
  friend class Voice;
  int next(Voice& voice, int room);
  const Scheduled& front() const { return scheduled_[head_]; }
  void pop();

  Voice voice_;
  std::array<Scheduled, kScheduleCapacity> scheduled_{};
  int head_ = 0;
  int count_ = 0;
  std::uint32_t run_ = 0;
  bool open_ = false;
  std::uint64_t position_ = 1;  // the tick at which the segment begun last ends
};

}  // namespace console
