// The voice's render: the segments its timing begins, the silences it asks for, the bell over them.
#include "console/voice.h"

namespace console {

void Voice::render(float* out, int count, Timing& timing) {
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

}  // namespace console
