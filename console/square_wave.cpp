// The square-wave voice: segments to samples on an integer tick timeline, PolyBLEP edges, fades.
#include "console/square_wave.h"

#include <algorithm>

#include "console/tone_player.h"

namespace console {

namespace {

// The fades at the start and the end of a tone last this long. The fade-in lies at the start of
// the tone's own segment and the fade-out at the start of the silence after it, so the loudness
// follows the tone's exact length, only delayed by half a fade.
constexpr double kFadeSeconds = 0.001;

// The band-limited step's correction around an edge at phase 0, for a phase step of `increment`.
double edgeCorrection(double phase, double increment) {
  if (phase < increment) {
    const double t = phase / increment;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - increment) {
    const double t = (phase - 1.0) / increment;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

SquareWave::SquareWave(int sampleRate) : sampleRate_(sampleRate > 0 ? sampleRate : 1) {}

std::int64_t SquareWave::samplesForTicks(std::int64_t ticks, int sampleRate) {
  // Whole multiples of the timer clock rate convert exactly; the rest is rounded down. Splitting
  // them keeps the product far from overflow however long the timeline runs.
  const std::int64_t whole = ticks / kTimerClockHz;
  const std::int64_t rest = ticks % kTimerClockHz;
  return whole * kTimerPeriodsPerTick * sampleRate +
         rest * kTimerPeriodsPerTick * sampleRate / kTimerClockHz;
}

void SquareWave::beginSegment(std::uint16_t frequency, std::uint32_t ticks) {
  timelineTicks_ += ticks;
  const std::int64_t end = samplesForTicks(timelineTicks_, sampleRate_);
  samplesLeft_ = end - timelineSamples_;
  timelineSamples_ = end;
  const double increment = static_cast<double>(frequency) / sampleRate_;
  // Silence, or a pitch the sample rate cannot carry.
  if (frequency == 0 || increment >= 0.5) {
    targetGain_ = 0;
    return;
  }
  // From silence a tone starts at the beginning of its period; between tones the phase runs on.
  if (gain_ <= 0) phase_ = 0;
  increment_ = increment;
  targetGain_ = 1;
}

void SquareWave::cut() {
  samplesLeft_ = 0;
  targetGain_ = 0;
}

void SquareWave::shorten(std::uint32_t ticks) {
  timelineTicks_ -= std::min<std::int64_t>(ticks, timelineTicks_);
  const std::int64_t end = samplesForTicks(timelineTicks_, sampleRate_);
  samplesLeft_ = std::max<std::int64_t>(0, samplesLeft_ - (timelineSamples_ - end));
  timelineSamples_ = end;
}

void SquareWave::trim(std::int64_t samples) {
  samplesLeft_ = std::max<std::int64_t>(0, samplesLeft_ - samples);
}

int SquareWave::render(float* out, int count) {
  const int written =
      static_cast<int>(std::clamp<std::int64_t>(samplesLeft_, 0, std::max(count, 0)));
  for (int i = 0; i < written; ++i) out[i] = nextSample();
  samplesLeft_ -= written;
  return written;
}

void SquareWave::renderSilence(float* out, int count) {
  const float segmentGain = targetGain_;
  targetGain_ = 0;
  if (gain_ <= 0) {
    // Already silent: nothing to fade.
    std::fill(out, out + std::max(count, 0), 0.0f);
    phase_ = 0;
  } else {
    for (int i = 0; i < count; ++i) out[i] = nextSample();
  }
  if (samplesLeft_ > 0) targetGain_ = segmentGain;
}

void SquareWave::resetTimeline() {
  timelineTicks_ = 0;
  timelineSamples_ = 0;
}

float SquareWave::nextSample() {
  const float fadeStep = static_cast<float>(1.0 / std::max(1.0, sampleRate_ * kFadeSeconds));
  if (gain_ < targetGain_) {
    gain_ = std::min(targetGain_, gain_ + fadeStep);
  } else if (gain_ > targetGain_) {
    gain_ = std::max(targetGain_, gain_ - fadeStep);
  }
  if (gain_ <= 0) {
    phase_ = 0;
    return 0.0f;
  }
  // High for the first half of the period, low for the second, each edge band-limited.
  double value = phase_ < 0.5 ? 1.0 : -1.0;
  value += edgeCorrection(phase_, increment_);
  double fallingPhase = phase_ + 0.5;
  if (fallingPhase >= 1.0) fallingPhase -= 1.0;
  value -= edgeCorrection(fallingPhase, increment_);
  value = std::clamp(value, -1.0, 1.0);
  phase_ += increment_;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return static_cast<float>(value) * gain_ * kLevel;
}

}  // namespace console
