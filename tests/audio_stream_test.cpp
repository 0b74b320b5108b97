// The audio stream as a device pulls it: a simulated player publishes each segment at its moment
// on the tick clock, a simulated device asks for buffers on its own clock (exact, slow or fast),
// and the samples are held against a reference voice rendered straight from the same segments.
// Segments back to back, the cut at the program's end, the lead-in, the bell over a tone, the
// play-out, and the device's drift taken up in silences.
#include "console/audio_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/square_wave.h"
#include "console/tunes.h"
#include "sound_entries.h"

namespace console {
namespace {

constexpr int kRate = 48000;
constexpr int kBuffer = 240;                          // 5 ms
constexpr std::int64_t kLeadInSamples = 2 * kBuffer;  // the stream's lead-in: two buffers
constexpr std::int64_t kT0 = 5'000'000'000;           // the tick clock's moment of the first start

std::int64_t ticksToNs(std::int64_t ticks) {
  return ticks * 2048 * 1'000'000'000 / 1193180;
}

struct Timed {
  std::uint16_t frequency;
  std::uint32_t ticks;
  std::int64_t startNs;
};

// Segments of a tune (repeated `times`), back to back from `startNs`.
std::vector<Timed> tuneSegments(const char* tune, std::int64_t startNs, int times = 1) {
  MusicSettings settings;
  const std::vector<SoundEntry> entries = parseTune(tune, settings);
  std::vector<Timed> segments;
  std::int64_t ticks = 0;
  for (int round = 0; round < times; ++round) {
    for (const SoundEntry& entry : entries) {
      segments.push_back({entry.frequency, entry.duration, startNs + ticksToNs(ticks)});
      ticks += entry.duration;
    }
  }
  return segments;
}

// A player that publishes each segment once the tick clock reaches its start, and a device that
// asks for one buffer every 5 ms of its own clock, which runs `1 + drift` times as slow as the
// tick clock. Everything rendered is kept.
class Rig {
 public:
  explicit Rig(double drift = 0.0, std::int64_t firstCallNs = kT0) : drift_(drift) {
    firstCallNs_ = firstCallNs;
  }

  void add(const std::vector<Timed>& segments) {
    pending_.insert(pending_.end(), segments.begin(), segments.end());
  }
  // The moment the device makes its call for the buffer that starts at sample `sample`.
  std::int64_t callNs(std::int64_t sample) const {
    return firstCallNs_ +
           static_cast<std::int64_t>(std::llround(sample * 1e9 / kRate * (1.0 + drift_)));
  }
  // Renders until `samples` samples are out; the player publishes by the clock, and `beforeCall`
  // (when given) runs before each call with its moment.
  template <typename Hook>
  void renderTo(std::int64_t samples, Hook beforeCall) {
    std::vector<float> buffer(kBuffer);
    while (static_cast<std::int64_t>(out.size()) < samples) {
      const std::int64_t now = callNs(static_cast<std::int64_t>(out.size()));
      while (next_ < pending_.size() && pending_[next_].startNs <= now) {
        const Timed& s = pending_[next_++];
        stream.segment(s.frequency, s.ticks, s.startNs);
      }
      beforeCall(now);
      stream.render(buffer.data(), kBuffer, now);
      out.insert(out.end(), buffer.begin(), buffer.end());
    }
  }
  void renderTo(std::int64_t samples) {
    renderTo(samples, [](std::int64_t) {});
  }

  AudioStream stream{kRate, kBuffer};
  std::vector<float> out;

 private:
  double drift_;
  std::int64_t firstCallNs_;
  std::vector<Timed> pending_;
  std::size_t next_ = 0;
};

// What the voice alone gives for the segments back to back (the last shortened by `cutTicks`),
// `silenceBefore` samples after a start, then silence.
std::vector<float> reference(const std::vector<Timed>& segments, std::int64_t silenceBefore,
                             std::int64_t total, std::uint32_t cutTicks = 0) {
  SquareWave voice(kRate);
  std::vector<float> samples(static_cast<std::size_t>(silenceBefore), 0.0f);
  std::vector<float> piece(4096);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    voice.beginSegment(segments[i].frequency, segments[i].ticks);
    if (i + 1 == segments.size()) voice.shorten(cutTicks);
    while (!voice.segmentDone()) {
      const int n = voice.render(piece.data(), static_cast<int>(piece.size()));
      samples.insert(samples.end(), piece.begin(), piece.begin() + n);
    }
  }
  const std::size_t sounded = samples.size();
  if (static_cast<std::int64_t>(sounded) < total) {
    samples.resize(static_cast<std::size_t>(total));
    voice.renderSilence(samples.data() + sounded,
                        static_cast<int>(total) - static_cast<int>(sounded));
  }
  samples.resize(static_cast<std::size_t>(total));
  return samples;
}

// The first sample index where the two differ, or -1.
std::int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (std::abs(a[i] - b[i]) > 1e-6f) return static_cast<std::int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<std::int64_t>(std::min(a.size(), b.size()));
}

// Where the first tone from `from` on begins: its first sample is the middle of a band-limited
// rising edge, exactly 0, and the one after it is the first that is not.
std::int64_t firstSound(const std::vector<float>& samples, std::size_t from = 0) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (samples[i] != 0.0f) return static_cast<std::int64_t>(i) - 1;
  }
  return -1;
}

// --- Segments back to back, lead-in, cut ------------------------------------------------------

TEST(AudioStreamTest, SegmentsFollowOneAnotherSampleForSampleAsTheVoiceRendersThem) {
  // Each segment reaches the stream only when the player starts it; the lead-in keeps the device
  // behind, so no join waits for a segment and no sample differs from the voice's own rendering.
  for (const char* tune : {"O4L13EFGA.GA.", "o4l11agagaagfega", "L64O6BAGFEDC"}) {
    SCOPED_TRACE(tune);
    const std::vector<Timed> segments = tuneSegments(tune, kT0);
    Rig rig;
    rig.add(segments);
    const std::int64_t total = kLeadInSamples + SquareWave::samplesForTicks(1300, kRate);
    rig.renderTo(total);
    rig.out.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(firstDifference(rig.out, reference(segments, kLeadInSamples, total)), -1);
  }
}

TEST(AudioStreamTest, AStartFromSilenceSoundsOneLeadInAfterItsMomentOnTheTickClock) {
  // The device was idle, or has just been opened, when the player started: however its calls fall
  // against the start, the sound begins when the tick clock passes start + lead-in.
  struct Case {
    const char* name;
    std::int64_t firstCallNs;    // the device's first call, against the player's start at kT0
    std::int64_t expectedStart;  // sample of the first sound, counted from the first call
  };
  const std::int64_t leadInNs = 10'000'000;
  const Case cases[] = {
      {"device long idle, calls 1 s before", kT0 - 1'000'000'000, 48000 + kLeadInSamples},
      {"calls 1.3 ms before, within a buffer", kT0 - 1'300'000, kLeadInSamples + 62},
      {"opened 3 ms after the start", kT0 + 3'000'000, kLeadInSamples - 144},
      {"opened just in time", kT0 + leadInNs, 0},
      {"opened 15 ms late: sounds at once, whole", kT0 + 15'000'000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Timed> segments = tuneSegments("L64A", kT0);
    Rig rig(0.0, c.firstCallNs);
    rig.add(segments);
    const std::int64_t total = c.expectedStart + 4000;
    rig.renderTo(total);
    rig.out.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(firstSound(rig.out), c.expectedStart);
    EXPECT_EQ(firstDifference(rig.out, reference(segments, c.expectedStart, total)), -1);
  }
}

TEST(AudioStreamTest, ASoundTheDeviceReachesFarTooLateIsDroppedNotPlayedLate) {
  // A device that opened long after the tune ended: nothing of it sounds, and the next sound
  // starts in step again.
  Rig rig(0.0, kT0 + 2'000'000'000);
  rig.add(tuneSegments("L64AB", kT0));
  const std::int64_t laterStart = kT0 + 2'100'000'000;
  rig.add(tuneSegments("L64C", laterStart));
  rig.renderTo(20000);
  const std::int64_t expected =
      (laterStart + 10'000'000 - (kT0 + 2'000'000'000)) * kRate / 1'000'000'000;
  EXPECT_EQ(firstSound(rig.out), expected);
}

TEST(AudioStreamTest, TheCutAtTheEndStopsTheSoundExactlyWhereThePlayerStopped) {
  // The goodbye tune: the program ends as its tenth note has one tick left. The device, a lead-in
  // behind, plays every segment the player had sounded up to that tick and nothing after it.
  struct Case {
    const char* name;
    std::size_t sounded;      // segments the player had started
    std::uint32_t unsounded;  // ticks of the last of them it had not reached
  };
  const Case cases[] = {
      {"the tenth note with one tick left", 19, 1},
      {"in the middle of a note", 3, 40},
      {"at the start of a gap", 4, 13},
      {"the first note before it sounded on the device", 1, 93},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Timed> all = tuneSegments("o4l11agagaagfega", kT0);
    const std::vector<Timed> sounded(all.begin(), all.begin() + c.sounded);
    std::int64_t ticks = 0;
    for (const Timed& s : sounded) ticks += s.ticks;
    const std::int64_t cutNs = kT0 + ticksToNs(ticks - c.unsounded);
    // The player starts no segment after the cut.
    Rig rig;
    rig.add(sounded);
    bool cut = false;
    const std::int64_t total = kLeadInSamples + SquareWave::samplesForTicks(1300, kRate);
    rig.renderTo(total, [&](std::int64_t now) {
      if (!cut && now >= cutNs) {
        rig.stream.cut(c.unsounded);
        cut = true;
      }
    });
    ASSERT_TRUE(cut);
    rig.out.resize(static_cast<std::size_t>(total));
    EXPECT_EQ(firstDifference(rig.out, reference(sounded, kLeadInSamples, total, c.unsounded)), -1);
  }
}

// The same stream for a second run: after a run cut short (a tone of length 0 stops the player
// mid-tune) and a silence, the next run sounds from its own moment a lead-in later, sample for
// sample as the voice renders it from silence, as the first run did.
TEST(AudioStreamTest, AfterACutTheNextRunSoundsFromItsMomentAsTheFirstDid) {
  const std::vector<Timed> first = tuneSegments("L16AB", kT0);
  const std::int64_t secondStartNs = kT0 + 1'000'000'000;
  const std::vector<Timed> second = tuneSegments("L16CE", secondStartNs);
  Rig rig;
  rig.add({first[0]});  // the player starts nothing after the cut
  rig.add(second);
  bool cut = false;
  const std::int64_t cutNs = kT0 + ticksToNs(20);  // 20 ticks into the first note
  const std::int64_t secondSample = (secondStartNs - kT0) * kRate / 1'000'000'000 + kLeadInSamples;
  const std::int64_t total = secondSample + 20000;
  rig.renderTo(total, [&](std::int64_t now) {
    if (!cut && now >= cutNs) {
      rig.stream.cut(first[0].ticks - 20);
      cut = true;
    }
  });
  ASSERT_TRUE(cut);
  rig.out.resize(static_cast<std::size_t>(total));
  // The first run: its first note's first 20 ticks, then silence up to the second run.
  const std::vector<float> firstRun(rig.out.begin(), rig.out.begin() + secondSample);
  EXPECT_EQ(firstDifference(
                firstRun, reference({first[0]}, kLeadInSamples, secondSample, first[0].ticks - 20)),
            -1);
  // The second run, from its moment on.
  const std::vector<float> secondRun(rig.out.begin() + secondSample, rig.out.end());
  EXPECT_EQ(firstSound(rig.out, static_cast<std::size_t>(kLeadInSamples) + 4000), secondSample);
  EXPECT_EQ(firstDifference(secondRun, reference(second, 0, total - secondSample)), -1);
}

TEST(AudioStreamTest, DrainedOnlyOnceEverythingBeforeTheCutIsRendered) {
  AudioStream stream(kRate, kBuffer);
  EXPECT_TRUE(stream.drained());  // nothing ever sounded
  stream.segment(1760, 94, kT0);
  stream.cut(50);  // before the device has begun: 44 ticks of the note are to be heard
  EXPECT_FALSE(stream.drained());
  std::vector<float> buffer(kBuffer);
  // The lead-in and the 44 ticks end within this call:
  const std::int64_t lastCall = (kLeadInSamples + SquareWave::samplesForTicks(44, kRate)) / kBuffer;
  for (int call = 0; call <= lastCall; ++call) {
    EXPECT_FALSE(stream.drained()) << "call " << call;
    stream.render(buffer.data(), kBuffer, kT0 + call * 5'000'000);
  }
  EXPECT_TRUE(stream.drained());
  // The rest of the note never sounds.
  stream.render(buffer.data(), kBuffer, kT0 + (lastCall + 1) * 5'000'000);
  for (float sample : buffer) EXPECT_EQ(sample, 0.0f);
  EXPECT_TRUE(stream.drained());
  // A later sound and its cut: not drained until that one is played out too.
  stream.segment(440, 10, kT0 + 1'000'000'000);
  stream.cut(0);
  EXPECT_FALSE(stream.drained());
}

TEST(AudioStreamTest, SilentForOnlyAfterTheLastSoundAndTheBell) {
  AudioStream stream(kRate, kBuffer);
  std::vector<float> buffer(kBuffer);
  EXPECT_TRUE(stream.silentFor(kT0, 500'000'000));
  stream.segment(440, 10, kT0);
  EXPECT_TRUE(stream.wanted());
  EXPECT_FALSE(stream.silentFor(kT0, 0));
  std::int64_t now = kT0;
  for (int i = 0; i < 8; ++i, now += 5'000'000) stream.render(buffer.data(), kBuffer, now);
  EXPECT_FALSE(stream.wanted());
  const std::int64_t ended = now;
  for (int i = 0; i < 4; ++i, now += 5'000'000) stream.render(buffer.data(), kBuffer, now);
  EXPECT_FALSE(stream.silentFor(ended + 100'000'000, 500'000'000));
  EXPECT_TRUE(stream.silentFor(ended + 600'000'000, 500'000'000));
  stream.bell();
  EXPECT_TRUE(stream.wanted());
  EXPECT_FALSE(stream.silentFor(ended + 600'000'000, 500'000'000));
}

// --- The bell ----------------------------------------------------------------------------------

TEST(AudioStreamTest, TheBellMixesOverATone_AndABellRungAgainStartsAfresh) {
  const std::vector<Timed> segments = tuneSegments("L4O2A", kT0);  // 440 Hz... of octave 2
  const std::int64_t total = 30000;
  const std::vector<float> tone = reference(segments, kLeadInSamples, total);
  // The bell rung once at call 10, and three times in a row at call 30 (as one).
  for (const int repeat : {1, 3}) {
    SCOPED_TRACE(repeat);
    Rig rig;
    rig.add(segments);
    int call = 0;
    rig.renderTo(total, [&](std::int64_t) {
      if (call == 10) rig.stream.bell();
      if (call == 30)
        for (int i = 0; i < repeat; ++i) rig.stream.bell();
      ++call;
    });
    // What is left after the tone is taken away is the bell alone, from each ring on.
    SquareWave bell(kRate);
    std::vector<float> expected(static_cast<std::size_t>(total), 0.0f);
    for (const std::int64_t from : {10 * kBuffer, 30 * kBuffer}) {
      if (from == 30 * kBuffer) bell.cut();
      bell.resetTimeline();
      bell.beginSegment(entries::kBellFrequency, entries::kBellTicks);
      const std::int64_t until = from == 10 * kBuffer ? 30 * kBuffer : total;
      const int n = bell.render(expected.data() + from, static_cast<int>(until - from));
      if (from + n < until)
        bell.renderSilence(expected.data() + from + n, static_cast<int>(until - from - n));
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(total); ++i) {
      ASSERT_NEAR(rig.out[i] - tone[i], expected[i], 1e-6f) << "sample " << i;
    }
  }
}

// --- The device's drift ------------------------------------------------------------------------

// Where each tone starts on the tick clock against where the device put it: for every tone that
// follows a silence, the moment its first sample was asked for, less its start and the lead-in.
std::vector<double> onsetLagsMs(const Rig& rig, const std::vector<Timed>& segments,
                                std::size_t from = 0) {
  std::vector<double> lags;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].frequency == 0 || (i > 0 && segments[i - 1].frequency != 0)) continue;
    const std::int64_t onset = firstSound(rig.out, from);
    if (onset < 0) break;
    lags.push_back((rig.callNs(onset) - segments[i].startNs - 10'000'000) / 1e6);
    // Past this tone's sound, into its gap.
    from = static_cast<std::size_t>(onset + SquareWave::samplesForTicks(segments[i].ticks, kRate) +
                                    60);
    while (from < rig.out.size() && rig.out[from] != 0.0f) ++from;
  }
  return lags;
}

// Lengths of the runs of sound, in samples (a tone and its fade-out).
std::vector<std::int64_t> soundRuns(const std::vector<float>& samples) {
  std::vector<std::int64_t> runs;
  std::int64_t run = 0;
  for (float sample : samples) {
    if (sample != 0.0f) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  return runs;
}

TEST(AudioStreamTest, ADriftingDeviceStaysInStepOverAMinuteOfContinuousSound) {
  // A minute of the goodbye tune's notes and gaps without a break. A device 0.1 % off (far worse
  // than a sound card) would be 60 ms off by the end; silences take it up, tones keep their
  // lengths.
  for (const double drift : {0.001, -0.001, 0.0}) {
    SCOPED_TRACE(drift);
    const std::vector<Timed> segments = tuneSegments("o4l11agagaagfega", kT0, 30);
    Rig rig(drift);
    rig.add(segments);
    rig.renderTo(SquareWave::samplesForTicks(30 * 1177, kRate) + 5000);
    const std::vector<double> lags = onsetLagsMs(rig, segments);
    ASSERT_GT(lags.size(), 300u);
    double worst = 0;
    for (double lag : lags) worst = std::max(worst, std::abs(lag));
    EXPECT_LT(worst, 3.0);
    // Every tone still sounds its exact length (its run of samples, fade-out included, is the
    // same for all tones of 94 ticks).
    const std::vector<std::int64_t> runs = soundRuns(rig.out);
    ASSERT_GT(runs.size(), 300u);
    for (std::size_t i = 1; i < runs.size(); ++i) EXPECT_NEAR(runs[i], runs[0], 1) << "tone " << i;
  }
}

TEST(AudioStreamTest, EachSilenceGivesAtMostAQuarterMillisecond) {
  // A device 2 % slow cannot be held by the silences of one tune; each gap gives only its share,
  // so that the rhythm stays as written, and the next start from silence is in step again.
  const std::vector<Timed> first = tuneSegments("o4l11agagaagfega", kT0);
  const std::int64_t secondStart = kT0 + 3'000'000'000;
  const std::vector<Timed> second = tuneSegments("L64A", secondStart);
  Rig rig(0.02);
  rig.add(first);
  rig.add(second);
  rig.renderTo(4 * kRate);
  // Gaps of 13 ticks: 1064 samples, minus at most a quarter millisecond (12 samples).
  std::int64_t zeros = 0;
  std::vector<std::int64_t> gaps;
  bool sounding = false;
  bool heard = false;  // the lead-in before the first tone is no gap
  for (float sample : rig.out) {
    if (sample != 0.0f) {
      if (heard && !sounding && zeros > 0 && zeros < 2000) gaps.push_back(zeros);
      heard = true;
      sounding = true;
      zeros = 0;
    } else {
      sounding = false;
      ++zeros;
    }
  }
  ASSERT_EQ(gaps.size(), 10u);
  const std::int64_t fullGap = SquareWave::samplesForTicks(13, kRate) - 48;  // less the fade-out
  for (const std::int64_t gap : gaps) {
    EXPECT_LE(gap, fullGap + 1);
    EXPECT_GE(gap, fullGap - 12 - 1);
  }
  // The first tune lasts about 2 s.
  const std::vector<double> lags = onsetLagsMs(rig, second, static_cast<std::size_t>(2.5 * kRate));
  ASSERT_EQ(lags.size(), 1u);
  // The device's clock is followed smoothly, a little behind one that runs this far off.
  EXPECT_NEAR(lags[0], 0.0, 2.0);
}

}  // namespace
}  // namespace console
