// The voice in the page's audio worklet, built as a WebAssembly module of its own that the
// worklet instantiates: it renders the runs of the tone player that the page schedules, on the
// worklet's own frames, with the console's band-limited square wave and the bell of its audio
// stream. The page runs the player; the voice only sounds what it was told, entry by entry at
// the tick the player takes it, so its timing never depends on how often the page may run.
//
// A run's tick 1 is the first frame the voice renders after the run's start; the voice's timeline
// then counts ticks from there exactly as the console's audio stream counts them from its first
// segment, so every entry lasts exactly its number of samples. Between the entries of a run (and
// after its last) the voice sounds silence one tick at a time, so an entry scheduled late still
// ends on its tick. A cut ends the run at its tick, or at once when the voice is already past it.
#include <array>
#include <cstdint>
#include <optional>

#include "console/audio_stream.h"
#include "console/square_wave.h"

namespace {

using console::AudioStream;
using console::SquareWave;

class Voice {
 public:
  static constexpr int kLongestRender = 1024;

  explicit Voice(int sampleRate) : voice_(sampleRate), bell_(sampleRate) {}

  void start(std::uint32_t run) {
    run_ = run;
    open_ = true;
    head_ = count_ = 0;
    voice_.cut();
    voice_.resetTimeline();
    position_ = 1;
  }

  void segment(std::uint32_t run, std::uint64_t tick, std::uint16_t frequency,
               std::uint32_t ticks) {
    if (run != run_ || !open_ || count_ == static_cast<int>(scheduled_.size())) return;
    scheduled_[(head_ + count_) % scheduled_.size()] = {tick, frequency, ticks};
    ++count_;
  }

  void cut(std::uint32_t run, std::uint64_t tick) {
    if (run != run_ || !open_) return;
    open_ = false;
    count_ = 0;
    // The segment begun last ends at position_: it loses the ticks from the cut on (all that is
    // left of it when the voice is already past the cut).
    if (position_ > tick) voice_.shorten(static_cast<std::uint32_t>(position_ - tick));
  }

  void bell() {
    // A bell rung while one sounds starts it afresh; bells never queue up.
    bell_.cut();
    bell_.resetTimeline();
    bell_.beginSegment(AudioStream::kBellFrequency, AudioStream::kBellTicks);
  }

  float* render(int count) {
    if (count > kLongestRender) count = kLongestRender;
    int done = 0;
    while (done < count) {
      if (open_ && voice_.segmentDone()) beginNext();
      if (!voice_.segmentDone()) {
        done += voice_.render(out_.data() + done, count - done);
      } else {
        voice_.renderSilence(out_.data() + done, count - done);
        done = count;
      }
    }
    mixBell(count);
    return out_.data();
  }

 private:
  struct Scheduled {
    std::uint64_t tick = 0;
    std::uint16_t frequency = 0;
    std::uint32_t ticks = 0;
  };

  // The voice's current segment has ended at tick position_: begin what sounds from there.
  void beginNext() {
    // Entries that arrived too late to sound at all.
    while (count_ > 0 && front().tick + front().ticks <= position_) pop();
    if (count_ > 0 && front().tick <= position_) {
      const Scheduled next = front();
      pop();
      const auto ticks = static_cast<std::uint32_t>(next.tick + next.ticks - position_);
      voice_.beginSegment(next.frequency, ticks);
      position_ += ticks;
    } else {
      const std::uint64_t until = count_ > 0 ? front().tick : position_ + 1;
      voice_.beginSegment(0, static_cast<std::uint32_t>(until - position_));
      position_ = until;
    }
  }

  const Scheduled& front() const { return scheduled_[head_]; }
  void pop() {
    head_ = (head_ + 1) % static_cast<int>(scheduled_.size());
    --count_;
  }

  void mixBell(int count) {
    std::array<float, kLongestRender> part;
    const int written = bell_.segmentDone() ? 0 : bell_.render(part.data(), count);
    if (written < count) bell_.renderSilence(part.data() + written, count - written);
    for (int i = 0; i < count; ++i) out_[i] += part[i];
  }

  SquareWave voice_;
  SquareWave bell_;
  std::array<Scheduled, 128> scheduled_{};
  int head_ = 0;
  int count_ = 0;
  std::uint32_t run_ = 0;
  bool open_ = false;
  std::uint64_t position_ = 1;  // the tick at which the segment begun last ends
  std::array<float, kLongestRender> out_{};
};

std::optional<Voice> voice;

}  // namespace

// The worklet's calls (voice_worklet.js).
extern "C" {

__attribute__((export_name("voice_init"))) void voice_init(int sampleRate) {
  voice.emplace(sampleRate);
}
__attribute__((export_name("voice_start"))) void voice_start(std::uint32_t run) {
  voice->start(run);
}
__attribute__((export_name("voice_segment"))) void voice_segment(std::uint32_t run, double tick,
                                                                 int frequency, double ticks) {
  voice->segment(run, static_cast<std::uint64_t>(tick), static_cast<std::uint16_t>(frequency),
                 static_cast<std::uint32_t>(ticks));
}
__attribute__((export_name("voice_cut"))) void voice_cut(std::uint32_t run, double tick) {
  voice->cut(run, static_cast<std::uint64_t>(tick));
}
__attribute__((export_name("voice_bell"))) void voice_bell() {
  voice->bell();
}
__attribute__((export_name("voice_render"))) float* voice_render(int count) {
  return voice->render(count);
}
}
