// The voice that every sound device renders with: whatever its timing begins sounds right after
// what sounded before, for exactly its ticks; the silences the timing asks for last exactly their
// samples; how the device cuts its buffers changes no sample; and the bell is mixed over the voice
// by adding it. A tick is 2048 periods of the 1193180 Hz timer clock.
#include "console/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace console {
namespace {

constexpr int kRate = 48000;

// A timing that plays a script: tones or silent segments of so many ticks, or silences of so
// many samples; then silence for good. It notes the room of every call.
class ScriptedTiming {
 public:
  struct Step {
    std::uint16_t frequency;
    std::uint32_t ticks;  // a segment of these ticks (frequency 0: a silent one)
    int silenceSamples;   // or, when not 0, this much silence asked of the voice
  };

  explicit ScriptedTiming(std::vector<Step> steps) : steps_(std::move(steps)) {}

  int next(Voice& voice, int room) {
    rooms.push_back(room);
    if (left_ == 0 && step_ < steps_.size()) {
      const Step& step = steps_[step_++];
      if (step.silenceSamples == 0) {
        voice.begin(step.frequency, step.ticks);
        return 0;
      }
      left_ = step.silenceSamples;
    }
    if (left_ == 0) return room;
    const int n = std::min(left_, room);
    left_ -= n;
    return n;
  }

  std::vector<int> rooms;

 private:
  std::vector<Step> steps_;
  std::size_t step_ = 0;
  int left_ = 0;
};

const std::vector<ScriptedTiming::Step> kScript = {
    {0, 0, 1000},   // silence first
    {440, 100, 0},  // a tone of 100 ticks
    {880, 50, 0},   // another right after it
    {0, 30, 0},     // a silent segment
    {0, 0, 777},    // and silence asked for
    {660, 20, 0},   // a last tone
};

// Renders `frames` samples in buffers of `buffer` (and, with `bellAt` >= 0, rings the bell before
// the buffer that holds that sample).
std::vector<float> render(Voice& voice, ScriptedTiming& timing, std::int64_t frames, int buffer,
                          std::int64_t bellAt = -1) {
  std::vector<float> out(static_cast<std::size_t>(frames));
  for (std::int64_t done = 0; done < frames; done += buffer) {
    if (bellAt >= done && bellAt < done + buffer) voice.ringBell();
    voice.render(out.data() + done, static_cast<int>(std::min<std::int64_t>(buffer, frames - done)),
                 timing);
  }
  return out;
}

// The samples of the first `ticks` ticks of the voice's timeline, rounded down.
std::int64_t sampleOfTick(std::int64_t ticks) {
  return ticks * 2048 * kRate / 1193180;
}

// The first and the last sample louder than the fades' first steps, from `from` on.
std::pair<std::int64_t, std::int64_t> loudSpan(const std::vector<float>& out, std::int64_t from,
                                               std::int64_t to) {
  std::int64_t first = -1, last = -1;
  for (std::int64_t i = from; i < to; ++i) {
    if (std::fabs(out[static_cast<std::size_t>(i)]) > 0.01f) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return {first, last};
}

TEST(VoiceTest, SegmentsAndSilencesFollowOneAnotherSampleExactInBuffersOfAnySize) {
  constexpr std::int64_t kFrames = 20000;
  Voice reference(kRate);
  ScriptedTiming referenceTiming(kScript);
  const std::vector<float> whole = render(reference, referenceTiming, kFrames, kFrames);
  EXPECT_EQ(reference.rendered(), kFrames);
  // The first tone: after the 1000 samples of silence, for 150 ticks of tones in all (the
  // second follows the first without a break); the last after 30 ticks and 777 samples more.
  const std::int64_t tonesEnd = 1000 + sampleOfTick(150);
  const auto tones = loudSpan(whole, 0, tonesEnd + 100);
  EXPECT_NEAR(tones.first, 1000, 4);
  EXPECT_GE(tones.second, tonesEnd - 2);
  EXPECT_LE(tones.second, tonesEnd + kRate / 1000);
  const std::int64_t lastStart = 1000 + sampleOfTick(180) + 777;
  const auto last = loudSpan(whole, tonesEnd + kRate / 1000, kFrames);
  EXPECT_NEAR(last.first, lastStart, 4);
  EXPECT_NEAR(last.second, 1000 + sampleOfTick(200) + 777, kRate / 1000);
  // Between the two tones there is no silence, not even a fade: the quiet samples are the
  // square wave's edges, one or two at a time.
  std::int64_t quiet = 0, longestQuiet = 0;
  for (std::int64_t i = tones.first; i < tonesEnd - 2; ++i) {
    quiet = std::fabs(whole[static_cast<std::size_t>(i)]) > 0.01f ? 0 : quiet + 1;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_LE(longestQuiet, 2);

  for (const int buffer : {1, 128, 240, 1024, 4801}) {
    SCOPED_TRACE(buffer);
    Voice voice(kRate);
    ScriptedTiming timing(kScript);
    EXPECT_EQ(render(voice, timing, kFrames, buffer), whole);
    EXPECT_EQ(voice.rendered(), kFrames);
  }
}

TEST(VoiceTest, TheTimingIsAskedOnlyWhenTheSegmentHasEndedWithTheRoomLeft) {
  Voice voice(kRate);
  ScriptedTiming timing({{440, 10, 0}});  // about 823 samples
  std::vector<float> out(240);
  for (int call = 0; call < 5; ++call) voice.render(out.data(), 240, timing);
  // Asked at the start, then once the tone has ended in the fourth buffer, and for the fifth.
  const int endInFourth = static_cast<int>(sampleOfTick(10) - 3 * 240);
  EXPECT_EQ(timing.rooms, (std::vector<int>{240, 240 - endInFourth, 240}));
}

TEST(VoiceTest, TheBellIsAddedOverTheVoice) {
  constexpr std::int64_t kFrames = 12000;
  Voice plain(kRate);
  ScriptedTiming plainTiming(kScript);
  const std::vector<float> voiceAlone = render(plain, plainTiming, kFrames, 128);
  Voice bellOnly(kRate);
  ScriptedTiming silent({});
  const std::vector<float> bellAlone = render(bellOnly, silent, kFrames, 128, 1280);
  Voice both(kRate);
  ScriptedTiming bothTiming(kScript);
  const std::vector<float> mixed = render(both, bothTiming, kFrames, 128, 1280);
  // The 800 Hz bell sounds for about 100 ms from its ring, over silence and over the tone.
  const auto bell = loudSpan(bellAlone, 0, kFrames);
  EXPECT_NEAR(bell.first, 1280, 4);
  EXPECT_NEAR(bell.second, 1280 + kRate / 10, kRate / 100);
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    ASSERT_EQ(mixed[i], voiceAlone[i] + bellAlone[i]) << "sample " << i;
  }
}

}  // namespace
}  // namespace console
