// The square-wave voice: exact segment lengths in samples, level, clean starts and stops, and
// band-limited edges.
#include "console/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "console/tunes.h"

namespace console {
namespace {

struct Segment {
  std::uint16_t frequency;
  std::uint32_t ticks;
};

std::vector<Segment> titleSegments() {
  MusicSettings settings;
  std::vector<Segment> segments;
  for (const SoundEntry& entry : parseTune("O4L13EFGA.GA.", settings)) {
    segments.push_back({entry.frequency, entry.duration});
  }
  return segments;
}

// Renders one segment in uneven pieces; returns its samples.
std::vector<float> renderSegment(SquareWave& wave, Segment segment, int piece = 333) {
  wave.beginSegment(segment.frequency, segment.ticks);
  std::vector<float> samples;
  std::vector<float> buffer(static_cast<std::size_t>(piece), 99.0f);
  while (!wave.segmentDone()) {
    std::fill(buffer.begin(), buffer.end(), 99.0f);
    const int written = wave.render(buffer.data(), piece);
    EXPECT_GT(written, 0);
    // Nothing is written beyond what the call reports.
    for (int i = written; i < piece; ++i) EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 99.0f);
    samples.insert(samples.end(), buffer.begin(), buffer.begin() + written);
  }
  EXPECT_EQ(wave.render(buffer.data(), piece), 0);
  return samples;
}

// The sample at which tick `tick` of the timeline falls, rounded down.
std::int64_t boundary(std::int64_t tick, std::int64_t rate) {
  return tick * 2048 * rate / 1193180;
}

// The magnitude of the component at `frequency` of a Hann-windowed stretch of samples.
double magnitudeAt(const std::vector<float>& samples, std::size_t from, std::size_t count,
                   double frequency, int rate) {
  double real = 0;
  double imaginary = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (count - 1));
    const double angle = 2 * std::numbers::pi * frequency * i / rate;
    real += window * samples[from + i] * std::cos(angle);
    imaginary += window * samples[from + i] * std::sin(angle);
  }
  return std::hypot(real, imaginary) / count;
}

double largestStep(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  double largest = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    largest = std::max(largest, static_cast<double>(std::abs(samples[i] - samples[i - 1])));
  }
  return largest;
}

TEST(SquareWaveTest, TitleTuneSegmentsHaveTheExactSampleCountsOfTheTimeline) {
  constexpr int kRate = 48000;
  SquareWave wave(kRate);
  std::int64_t tick = 0;
  std::int64_t total = 0;
  for (const Segment& segment : titleSegments()) {
    const std::int64_t count = static_cast<std::int64_t>(renderSegment(wave, segment).size());
    EXPECT_EQ(count, boundary(tick + segment.ticks, kRate) - boundary(tick, kRate))
        << "segment from tick " << tick;
    // Never more than one sample from the segment's exact length.
    EXPECT_LT(std::abs(count - segment.ticks * 2048.0 * kRate / 1193180), 1.0);
    tick += segment.ticks;
    total += count;
  }
  EXPECT_EQ(tick, 624);
  EXPECT_EQ(total, boundary(624, kRate));
  EXPECT_EQ(total, 51410);
}

TEST(SquareWaveTest, LongRunsDoNotDriftAtAnyRate) {
  for (const int rate : {8000, 22050, 44100, 48000, 96000}) {
    SCOPED_TRACE(rate);
    SquareWave wave(rate);
    std::int64_t samples = 0;
    std::int64_t ticks = 0;
    std::vector<float> buffer(4096);
    // Short segments of mixed lengths: each rounds differently, the sum must not.
    for (int i = 0; i < 5000; ++i) {
      const std::uint32_t length = 1 + static_cast<std::uint32_t>(i * 7 % 13);
      wave.beginSegment(i % 3 == 0 ? 0 : 440, length);
      while (!wave.segmentDone()) samples += wave.render(buffer.data(), 4096);
      ticks += length;
    }
    EXPECT_EQ(samples, boundary(ticks, rate));
    EXPECT_EQ(SquareWave::samplesForTicks(ticks, rate), boundary(ticks, rate));
  }
}

TEST(SquareWaveTest, SampleBoundariesStayExactFarAlongTheTimeline) {
  for (const int rate : {44100, 48000, 192000}) {
    // 1193180 ticks are 2048 seconds exactly.
    for (const std::int64_t seconds : {1LL, 1000LL, 1000000LL}) {
      const std::int64_t whole = 1193180 * seconds;
      EXPECT_EQ(SquareWave::samplesForTicks(whole, rate), 2048 * rate * seconds);
      EXPECT_EQ(SquareWave::samplesForTicks(whole + 624, rate),
                2048 * rate * seconds + boundary(624, rate));
    }
  }
  EXPECT_EQ(SquareWave::samplesForTicks(0, 48000), 0);
  EXPECT_EQ(SquareWave::samplesForTicks(1, 48000), 82);
}

TEST(SquareWaveTest, ResetTimelineStartsCountingAfresh) {
  SquareWave wave(48000);
  renderSegment(wave, {440, 1});                       // 82 samples, carrying a remainder
  renderSegment(wave, {0, 1});                         // up to 164
  EXPECT_EQ(renderSegment(wave, {0, 1}).size(), 83u);  // 247 at tick 3
  wave.resetTimeline();
  EXPECT_EQ(renderSegment(wave, {0, 1}).size(), 82u);
}

TEST(SquareWaveTest, LevelStaysWithinThePeakAndReachesIt) {
  for (const std::uint16_t frequency :
       {37, 65, 440, 1319, 4186, 7902, 12000, 20000, 30000, 32767}) {
    SCOPED_TRACE(frequency);
    SquareWave wave(48000);
    const std::vector<float> samples = renderSegment(wave, {frequency, 200});
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::abs(sample));
    EXPECT_LE(peak, SquareWave::kLevel);
    if (frequency <= 12000) {
      EXPECT_GE(peak, 0.9f * SquareWave::kLevel);
    }
  }
  EXPECT_LE(SquareWave::kLevel, 0.5f);
}

TEST(SquareWaveTest, FrequencyZeroIsSilence) {
  SquareWave wave(48000);
  for (float sample : renderSegment(wave, {0, 50})) EXPECT_EQ(sample, 0.0f);
  std::vector<float> silence(500, 1.0f);
  wave.renderSilence(silence.data(), 500);
  for (float sample : silence) EXPECT_EQ(sample, 0.0f);
}

TEST(SquareWaveTest, SoundsThePitchItIsGiven) {
  for (const std::uint16_t frequency : {87, 440, 1319, 1760}) {
    SCOPED_TRACE(frequency);
    constexpr int kRate = 48000;
    SquareWave wave(kRate);
    const std::vector<float> samples = renderSegment(wave, {frequency, 583});  // about 1 s
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
      if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    const double seconds = samples.size() / static_cast<double>(kRate);
    EXPECT_NEAR(crossings / 2.0 / seconds, frequency, 2.0);
  }
}

TEST(SquareWaveTest, StartsAndStopsWithoutAClick) {
  // 87 Hz, the low F of the error tune: its flat half periods are far longer than the fades, so
  // every big step near a start or a stop would be a click, not an edge of the wave.
  constexpr int kRate = 48000;
  constexpr std::size_t kMillisecond = kRate / 1000;
  const double bound = SquareWave::kLevel / 10.0;

  SquareWave wave(kRate);
  const std::vector<float> tone = renderSegment(wave, {87, 69});
  const std::vector<float> gap = renderSegment(wave, {0, 9});
  std::vector<float> samples = {0.0f};  // the silence before
  samples.insert(samples.end(), tone.begin(), tone.end());
  samples.insert(samples.end(), gap.begin(), gap.end());
  const std::size_t end = 1 + tone.size();
  EXPECT_LE(largestStep(samples, 0, 3 * kMillisecond), bound);
  EXPECT_LE(largestStep(samples, end - kMillisecond, end + 3 * kMillisecond), bound);
  // The fades are short: full level 3 ms after the start, and silent 3 ms after the end.
  EXPECT_NEAR(std::abs(samples[3 * kMillisecond]), SquareWave::kLevel, 1e-6);
  for (std::size_t i = end + 3 * kMillisecond; i < samples.size(); ++i) EXPECT_EQ(samples[i], 0.0f);

  // A cut in the middle of a tone fades out as well.
  SquareWave cutWave(kRate);
  cutWave.beginSegment(87, 100);
  std::vector<float> cutSamples(2 * kMillisecond + 4 * kMillisecond);
  ASSERT_EQ(cutWave.render(cutSamples.data(), 2 * kMillisecond),
            static_cast<int>(2 * kMillisecond));
  cutWave.cut();
  EXPECT_TRUE(cutWave.segmentDone());
  EXPECT_EQ(cutWave.render(cutSamples.data() + 2 * kMillisecond, 10), 0);
  cutWave.renderSilence(cutSamples.data() + 2 * kMillisecond, 4 * kMillisecond);
  EXPECT_GT(std::abs(cutSamples[2 * kMillisecond - 1]), 0.9 * SquareWave::kLevel);
  EXPECT_LE(largestStep(cutSamples, 0, cutSamples.size()), bound);
  EXPECT_EQ(cutSamples.back(), 0.0f);
}

TEST(SquareWaveTest, ConsecutiveTonesJoinWithoutABreak) {
  // The praise sweep's tones follow one another with no gap: the level never dips between them.
  // Only the two samples around each edge of the wave are band-limited; every other sample, one
  // whose neighbours lie on its own side of zero, sits at full level. A fade at a join, in or
  // out and however short, lowers such samples.
  constexpr int kRate = 48000;
  const Segment sweep[] = {{440, 20}, {550, 20}, {660, 20}, {1430, 20}};
  SquareWave wave(kRate);
  std::vector<float> samples;
  std::vector<std::size_t> joins;
  for (const Segment& segment : sweep) {
    if (!samples.empty()) joins.push_back(samples.size());
    const std::vector<float> part = renderSegment(wave, segment);
    samples.insert(samples.end(), part.begin(), part.end());
  }
  const auto side = [](float sample) { return (sample > 0) - (sample < 0); };
  for (const std::size_t join : joins) {
    SCOPED_TRACE(join);
    int flat = 0;
    for (std::size_t i = join - 300; i < join + 300; ++i) {
      const int here = side(samples[i]);
      if (here == 0 || side(samples[i - 1]) != here || side(samples[i + 1]) != here) continue;
      ++flat;
      ASSERT_GT(std::abs(samples[i]), 0.999f * SquareWave::kLevel) << "the level dips at " << i;
    }
    EXPECT_GT(flat, 500);  // nearly all of them: the wave has few edges
  }
}

TEST(SquareWaveTest, HighNotesAliasFarLessThanANaiveSquare) {
  // B of octave 6 at 48 kHz: the 5th, 7th, 11th and 13th harmonics fold back below the Nyquist
  // frequency, to 8490, 7314, 9078 and 6726 Hz, between no harmonics of the note.
  constexpr int kRate = 48000;
  constexpr double kFrequency = 7902;
  SquareWave wave(kRate);
  const std::vector<float> smooth = renderSegment(wave, {7902, 200});
  std::vector<float> naive(smooth.size());
  double phase = 0;
  for (float& sample : naive) {
    sample = (phase < 0.5 ? 1.0f : -1.0f) * SquareWave::kLevel;
    phase += kFrequency / kRate;
    if (phase >= 1) phase -= 1;
  }
  constexpr std::size_t kFrom = 1000;
  constexpr std::size_t kCount = 8192;
  ASSERT_GT(smooth.size(), kFrom + kCount);
  const double smoothFundamental = magnitudeAt(smooth, kFrom, kCount, kFrequency, kRate);
  const double naiveFundamental = magnitudeAt(naive, kFrom, kCount, kFrequency, kRate);
  EXPECT_GT(smoothFundamental, 0.5 * naiveFundamental);
  for (const double alias : {8490.0, 7314.0, 9078.0, 6726.0}) {
    SCOPED_TRACE(alias);
    const double smoothAlias = magnitudeAt(smooth, kFrom, kCount, alias, kRate);
    const double naiveAlias = magnitudeAt(naive, kFrom, kCount, alias, kRate);
    // The naive square folds its harmonics back at their full strength of 1/k.
    EXPECT_GT(naiveAlias, 0.05 * naiveFundamental);
    EXPECT_LT(smoothAlias, naiveAlias / 4);
    EXPECT_LT(smoothAlias, 0.03 * smoothFundamental);
  }
}

}  // namespace
}  // namespace console

namespace console {
namespace {

TEST(SquareWaveTest, ShortenEndsTheSegmentWhereThePlayerStopped) {
  struct ShortenCase {
    std::uint32_t ticks, renderedFirst, dropped;
    std::int64_t expectedTotal;  // samples of the segment in all
  };
  const int rate = 48000;
  const ShortenCase cases[] = {
      {100, 0, 40, boundary(60, rate)},   // shortened before it began to sound
      {100, 500, 1, boundary(99, rate)},  // one tick short, as at the program's end
      {100, 8000, 90, 8000},              // already rendered past the new end: stops at once
      {100, 0, 0, boundary(100, rate)},   // nothing to drop
      {100, 0, 500, 0},                   // more than the whole segment
  };
  for (const ShortenCase& c : cases) {
    SquareWave wave(rate);
    wave.beginSegment(1760, c.ticks);
    std::vector<float> buffer(20000);
    std::int64_t total = wave.render(buffer.data(), static_cast<int>(c.renderedFirst));
    wave.shorten(c.dropped);
    total += wave.render(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(total, c.expectedTotal)
        << c.renderedFirst << " rendered, " << c.dropped << " dropped";
    EXPECT_TRUE(wave.segmentDone());
  }
}

}  // namespace
}  // namespace console
