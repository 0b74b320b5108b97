#include "console/audio_stream.h"

#include <algorithm>

namespace console {

namespace {

// After this long without a segment the voice is idle: its timeline restarts.
constexpr double kIdleSecondsBeforeReset = 0.1;

}  // namespace

AudioStream::AudioStream(int sampleRate, int bufferFrames)
    : voice_(sampleRate),
      bellVoice_(sampleRate),
      leadInSamples_(2 * bufferFrames),
      idleSamplesBeforeReset_(static_cast<std::int64_t>(sampleRate * kIdleSecondsBeforeReset)) {}

std::uint64_t AudioStream::packCut(std::uint64_t upTo, std::uint32_t unsounded) {
  constexpr std::uint32_t kMostTicks = (1u << kCutTickBits) - 1;
  return (upTo << kCutTickBits) | std::min(unsounded, kMostTicks);
}

// --- The player's side ---------------------------------------------------------------------------

void AudioStream::segment(std::uint16_t frequency, std::uint32_t ticks) {
  const std::uint64_t write = write_.load(std::memory_order_relaxed);
  const std::uint64_t read = read_.load(std::memory_order_acquire);
  if (write - read >= kRingCapacity) return;  // the device has stalled: never block the player
  ring_[write % kRingCapacity] = {frequency, ticks};
  write_.store(write + 1, std::memory_order_release);
}

void AudioStream::cut(std::uint32_t unsoundedTicks) {
  // The segments published so far are what the player sounded; the last of them loses the
  // ticks the player had not reached. The device plays them out to that point, then is silent.
  cut_.store(packCut(write_.load(std::memory_order_acquire), unsoundedTicks),
             std::memory_order_release);
}

void AudioStream::bell() {
  bells_.fetch_add(1, std::memory_order_release);
}

bool AudioStream::drained() const {
  return cut_.load(std::memory_order_acquire) == cutTaken_.load(std::memory_order_acquire) &&
         drained_.load(std::memory_order_acquire);
}

// --- The device's side ---------------------------------------------------------------------------

void AudioStream::render(float* out, int count) {
  takeCut();
  renderVoice(out, count);
  mixBell(out, count);
}

// Takes the next segment, shortened when it is the one a cut ended.
bool AudioStream::pop(Segment& segment) {
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return false;
  segment = ring_[read % kRingCapacity];
  if (cutPending_ && read + 1 == cutEnd_) {
    segment.ticks -= std::min(segment.ticks, cutShortening_);
    cutPending_ = false;
  }
  read_.store(read + 1, std::memory_order_release);
  return true;
}

void AudioStream::takeCut() {
  const std::uint64_t cut = cut_.load(std::memory_order_acquire);
  if (cut == cutTaken_.load(std::memory_order_relaxed)) return;
  const std::uint64_t upTo = cut >> kCutTickBits;
  const auto unsounded = static_cast<std::uint32_t>(cut & ((1u << kCutTickBits) - 1));
  const std::uint64_t read = read_.load(std::memory_order_relaxed);
  cutPending_ = false;
  if (upTo == 0) {
    // Nothing was ever sounded.
  } else if (read >= upTo) {
    // The segment the cut ended is the one being rendered, or staged behind a lead-in.
    if (hasStaged_ && stagedIndex_ + 1 == upTo) {
      staged_.ticks -= std::min(staged_.ticks, unsounded);
    } else if (read == upTo) {
      voice_.shorten(unsounded);
    }
  } else {
    cutEnd_ = upTo;
    cutShortening_ = unsounded;
    cutPending_ = true;
  }
  drained_.store(false, std::memory_order_release);
  cutTaken_.store(cut, std::memory_order_release);
}

void AudioStream::renderVoice(float* out, int count) {
  drained_.store(false, std::memory_order_release);
  int done = 0;
  while (done < count) {
    if (leadInLeft_ > 0) {
      // Silence ahead of a start from idle, so that every later segment arrives from the player
      // before the device needs it.
      const int n = std::min(leadInLeft_, count - done);
      voice_.renderSilence(out + done, n);
      leadInLeft_ -= n;
      done += n;
      continue;
    }
    if (hasStaged_) {
      voice_.beginSegment(staged_.frequency, staged_.ticks);
      hasStaged_ = false;
    }
    if (!voice_.segmentDone()) {
      done += voice_.render(out + done, count - done);
      idleSamples_ = 0;
      continue;
    }
    Segment next;
    const std::uint64_t index = read_.load(std::memory_order_relaxed);
    if (!pop(next)) {
      voice_.renderSilence(out + done, count - done);
      idleSamples_ += count - done;
      starved_ = true;
      drained_.store(true, std::memory_order_release);
      if (idleSamples_ >= idleSamplesBeforeReset_ && !timelineReset_) {
        voice_.resetTimeline();
        timelineReset_ = true;
      }
      return;
    }
    timelineReset_ = false;
    if (starved_) {
      starved_ = false;
      staged_ = next;
      stagedIndex_ = index;
      hasStaged_ = true;
      leadInLeft_ = leadInSamples_;
      continue;
    }
    voice_.beginSegment(next.frequency, next.ticks);
  }
}

void AudioStream::mixBell(float* out, int count) {
  const std::uint32_t bells = bells_.load(std::memory_order_acquire);
  if (bells != bellsSeen_) {
    // A bell rung while one sounds starts it afresh; bells never queue up.
    bellsSeen_ = bells;
    bellVoice_.cut();
    bellVoice_.resetTimeline();
    bellVoice_.beginSegment(kBellFrequency, kBellTicks);
  }
  std::array<float, 256> part;
  for (int done = 0; done < count;) {
    const int n = std::min<int>(part.size(), count - done);
    const int written = bellVoice_.segmentDone() ? 0 : bellVoice_.render(part.data(), n);
    if (written < n) bellVoice_.renderSilence(part.data() + written, n - written);
    for (int i = 0; i < n; ++i) out[done + i] += part[i];
    done += n;
  }
}

}  // namespace console
