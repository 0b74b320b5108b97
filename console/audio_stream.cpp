// The audio stream: the player's side (segments, cuts and bells into a ring and atomics) and the
// device's side (samples of the voice with the bell mixed in, in step with the tick clock).
#include "console/audio_stream.h"

#include <algorithm>

#include "console/tone_player.h"

namespace console {

namespace {

// After this long without a segment the voice is idle: its timeline restarts.
constexpr double kIdleSecondsBeforeReset = 0.1;
// A pause between two calls of render() longer than this (the device was closed, or stalled)
// starts the device's clock afresh instead of smoothing it in.
constexpr std::int64_t kClockJumpNs = 100'000'000;
// Each call moves the smoothed clock this fraction of the way to what it observed.
constexpr std::int64_t kClockSmoothing = 16;
// A start from silence waits at most this long (a guard against a clock that went wrong).
constexpr std::int64_t kLongestLeadInNs = 250'000'000;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The length of `ticks` player ticks in nanoseconds (exact to the nanosecond, no overflow for the
// longest segment).
std::int64_t ticksToNs(std::uint32_t ticks) {
  return static_cast<std::int64_t>(ticks) * kTimerPeriodsPerTick * kNanosecondsPerSecond /
         kTimerClockHz;
}

}  // namespace

AudioStream::AudioStream(int sampleRate, int bufferFrames)
    : voice_(sampleRate),
      sampleRate_(sampleRate > 0 ? sampleRate : 1),
      leadInNs_(2 * static_cast<std::int64_t>(bufferFrames) * kNanosecondsPerSecond / sampleRate_),
      idleSamplesBeforeReset_(static_cast<std::int64_t>(sampleRate_ * kIdleSecondsBeforeReset)) {}

std::uint64_t AudioStream::packCut(std::uint64_t upTo, std::uint32_t unsounded) {
  constexpr std::uint32_t kMostTicks = (1u << kCutTickBits) - 1;
  return (upTo << kCutTickBits) | std::min(unsounded, kMostTicks);
}

// --- The player's side ---------------------------------------------------------------------------

void AudioStream::segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) {
  const std::uint64_t write = write_.load(std::memory_order_relaxed);
  const std::uint64_t read = read_.load(std::memory_order_acquire);
  if (write - read >= kRingCapacity) return;  // the device has stalled: never block the player
  ring_[write % kRingCapacity] = {frequency, ticks, startNs};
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

// --- Any thread ----------------------------------------------------------------------------------

bool AudioStream::drained() const {
  return cut_.load(std::memory_order_acquire) == cutTaken_.load(std::memory_order_acquire) &&
         drained_.load(std::memory_order_acquire);
}

bool AudioStream::wanted() const {
  return write_.load(std::memory_order_acquire) != read_.load(std::memory_order_acquire) ||
         bells_.load(std::memory_order_acquire) != bellsTaken_.load(std::memory_order_acquire);
}

bool AudioStream::silentFor(std::int64_t nowNs, std::int64_t spanNs) const {
  return !wanted() && !sounding_.load(std::memory_order_acquire) &&
         nowNs - lastSoundNs_.load(std::memory_order_acquire) >= spanNs;
}

// --- The device's side ---------------------------------------------------------------------------

void AudioStream::render(float* out, int count, std::int64_t nowNs) {
  followClock(nowNs);
  takeCut();
  takeBell();
  drained_.store(false, std::memory_order_release);
  voice_.render(out, count, *this);
  const bool sounding = !starved_ || leadInLeft_ > 0 || hasStaged_ || voice_.bellSounding();
  sounding_.store(sounding, std::memory_order_release);
  if (sounding) lastSoundNs_.store(nowNs, std::memory_order_release);
}

// The moment the next sample is due, by the device's calls: each call observes it, and the clock
// follows the observations slowly, so that a device that asks for two buffers at once moves it
// little while one that runs slow or fast drags it along.
void AudioStream::followClock(std::int64_t nowNs) {
  const std::int64_t observedZero = nowNs - nsFor(voice_.rendered());
  if (!clockKnown_ || observedZero - clockZeroNs_ > kClockJumpNs ||
      clockZeroNs_ - observedZero > kClockJumpNs) {
    clockZeroNs_ = observedZero;
    clockKnown_ = true;
    return;
  }
  clockZeroNs_ += (observedZero - clockZeroNs_) / kClockSmoothing;
}

std::int64_t AudioStream::nsFor(std::int64_t samples) const {
  const std::int64_t seconds = samples / sampleRate_;
  const std::int64_t rest = samples % sampleRate_;
  return seconds * kNanosecondsPerSecond + rest * kNanosecondsPerSecond / sampleRate_;
}

// To the nearest sample: a whole number of buffers of lead-in is exactly that many samples.
std::int64_t AudioStream::samplesFor(std::int64_t ns) const {
  const std::int64_t scaled = ns * sampleRate_;
  return (scaled + (scaled >= 0 ? 1 : -1) * kNanosecondsPerSecond / 2) / kNanosecondsPerSecond;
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

// Starts a segment. One that follows the previous without a break (`inStep`) and is silent takes
// up part of the distance between where the device is and where the tick clock says it should be.
void AudioStream::begin(const Segment& segment, bool inStep) {
  const std::int64_t lag = renderedAtNs(voice_.rendered()) - (segment.startNs + leadInNs_);
  voice_.begin(segment.frequency, segment.ticks);
  if (!inStep || segment.frequency != 0) return;
  if (lag <= kDriftToleranceNs && lag >= -kDriftToleranceNs) return;
  const std::int64_t most = std::min(kMostTakenUpPerSilenceNs, ticksToNs(segment.ticks) / 8);
  voice_.trim(samplesFor(std::clamp(lag, -most, most)));
}

// The voice's next segment: the one behind a lead-in, the next in the ring, or silence while there
// is none (to the end of the render) or a start from idle waits for its moment.
int AudioStream::next(Voice& voice, int room) {
  while (true) {
    if (leadInLeft_ > 0) {
      // Silence ahead of a start from idle, until the sound is as far behind the tick clock as
      // the lead-in says.
      const int n = static_cast<int>(std::min<std::int64_t>(leadInLeft_, room));
      leadInLeft_ -= n;
      return n;
    }
    if (hasStaged_) {
      begin(staged_, false);
      hasStaged_ = false;
      if (!voice.segmentDone()) idleSamples_ = 0;
      return 0;
    }
    Segment taken;
    const std::uint64_t index = read_.load(std::memory_order_relaxed);
    if (!pop(taken)) {
      idleSamples_ += room;
      starved_ = true;
      drained_.store(true, std::memory_order_release);
      if (idleSamples_ >= idleSamplesBeforeReset_ && !timelineReset_) {
        voice.resetTimeline();
        timelineReset_ = true;
      }
      return room;
    }
    timelineReset_ = false;
    if (starved_) {
      const std::int64_t due = taken.startNs + leadInNs_;
      const std::int64_t now = renderedAtNs(voice.rendered());
      // A sound the device came to far too late (it opened late, or stalled) is not played.
      if (due + ticksToNs(taken.ticks) + kStaleNs < now) continue;
      starved_ = false;
      staged_ = taken;
      stagedIndex_ = index;
      hasStaged_ = true;
      leadInLeft_ = samplesFor(std::clamp<std::int64_t>(due - now, 0, kLongestLeadInNs));
      continue;
    }
    begin(taken, true);
    if (!voice.segmentDone()) idleSamples_ = 0;
    return 0;
  }
}

void AudioStream::takeBell() {
  const std::uint32_t bells = bells_.load(std::memory_order_acquire);
  if (bells == bellsSeen_) return;
  // A bell rung while one sounds starts it afresh; bells never queue up.
  bellsSeen_ = bells;
  bellsTaken_.store(bells, std::memory_order_release);
  voice_.ringBell();
}

}  // namespace console
