// The runs of the tone player rendered on the device's frames: the schedule of their entries, the
// silences between them and their cut, for the voice.
#include "console/run_voice.h"

namespace console {

void RunVoice::start(std::uint32_t run) {
  run_ = run;
  open_ = true;
  head_ = count_ = 0;
  voice_.restart();
  position_ = 1;
}

bool RunVoice::segment(std::uint32_t run, std::uint64_t tick, std::uint16_t frequency,
                       std::uint32_t ticks) {
  if (run != run_ || !open_ || count_ == kScheduleCapacity) return false;
  scheduled_[(head_ + count_) % kScheduleCapacity] = {tick, frequency, ticks};
  ++count_;
  // The voice has begun what sounds up to tick position_: a tick before that is under way.
  return tick < position_;
}

void RunVoice::cut(std::uint32_t run, std::uint64_t tick) {
  if (run != run_ || !open_) return;
  open_ = false;
  count_ = 0;
  // The segment begun last ends at position_: it loses the ticks from the cut on (all that is
  // left of it when the voice is already past the cut).
  if (position_ > tick) voice_.shorten(static_cast<std::uint32_t>(position_ - tick));
}

void RunVoice::render(float* out, int count) {
  voice_.render(out, count, *this);
}

// The voice's segment begun last has ended at tick position_: begins what sounds from there, or,
// once the run is cut, silence to the end of the render.
int RunVoice::next(Voice& voice, int room) {
  if (!open_) return room;
  // Entries that arrived too late to sound at all.
  while (count_ > 0 && front().tick + front().ticks <= position_) pop();
  if (count_ > 0 && front().tick <= position_) {
    const Scheduled next = front();
    pop();
    const auto ticks = static_cast<std::uint32_t>(next.tick + next.ticks - position_);
    voice.begin(next.frequency, ticks);
    position_ += ticks;
  } else {
    const std::uint64_t until = count_ > 0 ? front().tick : position_ + 1;
    voice.begin(0, static_cast<std::uint32_t>(until - position_));
    position_ = until;
  }
  return 0;
}

void RunVoice::pop() {
  head_ = (head_ + 1) % kScheduleCapacity;
  --count_;
}

}  // namespace console
