// The system's bell as a sound device plays it: a short tone of its own, mixed into the voice. A
// bell rung while one sounds starts it afresh; bells never queue up. No allocation.
#pragma once

#include <cstdint>

#include "console/square_wave.h"

namespace console {

class Bell {
 public:
  static constexpr std::uint16_t kFrequency = 800;
  static constexpr std::uint32_t kTicks = 58;  // about 100 ms

  explicit Bell(int sampleRate) : voice_(sampleRate) {}

  // Starts the bell now, from its beginning.
  void ring();
  // True while the bell sounds.
  bool sounding() const { return !voice_.segmentDone(); }
  // Adds the next `count` samples of the bell (silence once it has ended) to `out`.
  void mixInto(float* out, int count);

 private:
  SquareWave voice_;
};

}  // namespace console
