// The voice of a sound device: the tone player's entries rendered one right after another as the
// band-limited square wave, silence where there is none, and the system's bell mixed in. Written
// once for every device. What differs between devices is only whose clock decides which entry
// sounds when, and that is the part that drives the voice, its timing:
// - AudioStream, for a device that pulls samples on a clock of its own while the player keeps the
//   steady clock (SDL's audio callback): it follows the player's moments and takes up the drift;
// - RunVoice, for a device on whose frames the player keeps its time (the page's worklet): it
//   sounds each entry from the tick the player takes it.
// One thread (the device's); nothing allocates.
#pragma once

#include <cstdint>

#include "console/bell.h"
#include "console/square_wave.h"

namespace console {

class Voice {
 public:
  explicit Voice(int sampleRate) : wave_(sampleRate), bell_(sampleRate) {}

  // Renders the next `count` samples into `out`, asking `timing` for every segment:
  //   int Timing::next(Voice& voice, int room)
  // is called when the segment that sounded has ended and `room` samples (at least 1) of the
  // render are left; it begins the next segment on `voice` and returns 0, or returns how many
  // samples (1 to `room`) are silence before it is asked again. (A template, not a virtual call:
  // the page's voice module then needs no run-time type information.)
  template <typename Timing>
  void render(float* out, int count, Timing& timing) {
    for (int done = 0; done < count;) {
      int n = 0;
      if (!wave_.segmentDone()) {
        n = wave_.render(out + done, count - done);
      } else {
        n = timing.next(*this, count - done);
        if (n == 0) continue;  // a segment was begun
        wave_.renderSilence(out + done, n);
      }
      done += n;
      rendered_ += n;
    }
    bell_.mixInto(out, count);
  }

  // Samples rendered since the voice was made (during a render, up to the segment now asked for).
  std::int64_t rendered() const { return rendered_; }

  // For the timing (see SquareWave): a segment right after the previous one; its end moved.
  void begin(std::uint16_t frequency, std::uint32_t ticks) { wave_.beginSegment(frequency, ticks); }
  bool segmentDone() const { return wave_.segmentDone(); }
  void shorten(std::uint32_t ticks) { wave_.shorten(ticks); }
  void trim(std::int64_t samples) { wave_.trim(samples); }
  // Silence now, and a timeline that starts afresh with the next segment.
  void restart() {
    wave_.cut();
    wave_.resetTimeline();
  }
  void resetTimeline() { wave_.resetTimeline(); }

  // Rings the bell now (see Bell).
  void ringBell() { bell_.ring(); }
  bool bellSounding() const { return bell_.sounding(); }

 private:
  SquareWave wave_;
  Bell bell_;
  std::int64_t rendered_ = 0;
};

}  // namespace console
