// The bell's tone and its mixing into the voice.
#include "console/bell.h"

#include <algorithm>
#include <array>

namespace console {

void Bell::ring() {
  voice_.cut();
  voice_.resetTimeline();
  voice_.beginSegment(kFrequency, kTicks);
}

void Bell::mixInto(float* out, int count) {
  std::array<float, 256> part;
  for (int done = 0; done < count;) {
    // A count of 600 goes through the fixed buffer as 256, 256 and 88 samples.
    const int n = std::min<int>(part.size(), count - done);
    const int written = voice_.segmentDone() ? 0 : voice_.render(part.data(), n);
    // The bell may end partway through a chunk; the rest must still be filled, because the loop
    // below adds all n values and part starts uninitialised.
    if (written < n) voice_.renderSilence(part.data() + written, n - written);
    for (int i = 0; i < n; ++i) out[done + i] += part[i];
    done += n;
  }
}

}  // namespace console
