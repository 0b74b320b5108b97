// The voice of a device that keeps the player's time (the page's worklet): each entry of a run
// sounds from the frame of the tick the player takes it for exactly its ticks, silence fills the
// ticks between entries, a cut ends the run at its tick, entries of another run or too late to
// sound are dropped, and the bell is mixed over whatever sounds. A tick is 2048 periods of the
// 1193180 Hz timer clock.
#include "console/run_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace console {
namespace {

constexpr int kRate = 48000;

// The frame at which tick `tick` of a run (tick 1 at frame 0) begins.
std::int64_t frameOfTick(std::int64_t tick) {
  return (tick - 1) * 2048 * kRate / 1193180;
}

std::vector<float> render(RunVoice& voice, std::int64_t frames) {
  std::vector<float> out(static_cast<std::size_t>(frames));
  // In the worklet's quanta of 128 frames.
  for (std::int64_t done = 0; done < frames; done += 128) {
    voice.render(out.data() + done, static_cast<int>(std::min<std::int64_t>(128, frames - done)));
  }
  return out;
}

// The spans of frames that sound (louder than the fade's first steps), as [first, last].
std::vector<std::pair<std::int64_t, std::int64_t>> soundingSpans(const std::vector<float>& out) {
  std::vector<std::pair<std::int64_t, std::int64_t>> spans;
  bool in = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool loud = std::fabs(out[i]) > 0.01f;
    if (loud && !in) spans.push_back({static_cast<std::int64_t>(i), static_cast<std::int64_t>(i)});
    if (loud) spans.back().second = static_cast<std::int64_t>(i);
    in = loud;
  }
  return spans;
}

// A square wave crosses zero on its edges: the spans of one tone are its half periods, joined.
std::vector<std::pair<std::int64_t, std::int64_t>> tones(const std::vector<float>& out,
                                                         std::int64_t longestGap) {
  std::vector<std::pair<std::int64_t, std::int64_t>> joined;
  for (const auto& span : soundingSpans(out)) {
    if (!joined.empty() && span.first - joined.back().second <= longestGap) {
      joined.back().second = span.second;
    } else {
      joined.push_back(span);
    }
  }
  return joined;
}

// A tone that stops at `frame` fades out within a millisecond after it.
void endsAt(std::int64_t lastLoud, std::int64_t frame) {
  EXPECT_GE(lastLoud, frame - 2);
  EXPECT_LE(lastLoud, frame + kRate / 1000);
}

TEST(RunVoiceTest, EntriesSoundFromTheirTickForTheirTicksWithSilenceBetween) {
  RunVoice voice(kRate);
  voice.start(7);
  voice.segment(7, 1, 440, 100);    // ticks 1..100
  voice.segment(7, 101, 0, 100);    // a pause, ticks 101..200
  voice.segment(7, 201, 880, 50);   // ticks 201..250
  voice.segment(8, 251, 660, 500);  // another run's: never heard
  const std::vector<float> out = render(voice, frameOfTick(400));
  const auto heard = tones(out, 40);
  ASSERT_EQ(heard.size(), 2u);
  // Within the few frames of the fade in, and the millisecond of the fade out.
  EXPECT_NEAR(heard[0].first, frameOfTick(1), 4);
  endsAt(heard[0].second, frameOfTick(101));
  EXPECT_NEAR(heard[1].first, frameOfTick(201), 4);
  endsAt(heard[1].second, frameOfTick(251));
}

TEST(RunVoiceTest, ACutEndsTheRunAtItsTickAndALateEntryIsDropped) {
  struct Case {
    const char* name;
    std::uint64_t cutTick;
    std::int64_t renderedBeforeCut;  // frames rendered before the cut arrives
    std::int64_t expectedEnd;        // the frame at which the tone stops
  };
  const Case cases[] = {
      {"a cut ahead of the voice", 51, frameOfTick(21), frameOfTick(51)},
      {"a cut the voice is already past", 51, frameOfTick(81), frameOfTick(81)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunVoice voice(kRate);
    voice.start(1);
    voice.segment(1, 1, 440, 100);
    std::vector<float> out = render(voice, c.renderedBeforeCut);
    voice.cut(1, c.cutTick);
    voice.segment(1, 101, 880, 100);  // after the cut: never heard
    const std::vector<float> rest = render(voice, frameOfTick(300) - c.renderedBeforeCut);
    out.insert(out.end(), rest.begin(), rest.end());
    const auto heard = tones(out, 40);
    ASSERT_EQ(heard.size(), 1u);
    endsAt(heard[0].second, c.expectedEnd);
  }
  // An entry scheduled after its ticks have passed is not played late; the next one is on time.
  RunVoice voice(kRate);
  voice.start(2);
  std::vector<float> out = render(voice, frameOfTick(60));
  voice.segment(2, 10, 440, 20);  // ticks 10..29: gone
  voice.segment(2, 70, 880, 20);  // ticks 70..89
  const std::vector<float> rest = render(voice, frameOfTick(120) - frameOfTick(60));
  out.insert(out.end(), rest.begin(), rest.end());
  const auto heard = tones(out, 40);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].first, frameOfTick(70), 4);
}

TEST(RunVoiceTest, AnEntryIsLateOnlyOnceTheVoiceHasBegunItsTick) {
  struct Case {
    const char* name;
    std::int64_t rendered;  // frames rendered before the entry arrives
    std::uint64_t tick;
    bool late;
  };
  const Case cases[] = {
      {"tick 1 before the first frame", 0, 1, false},
      {"tick 1 after the first frame", 1, 1, true},
      {"the tick after the one under way", frameOfTick(5) + 10, 6, false},
      {"the tick under way", frameOfTick(5) + 10, 5, true},
      {"a tick long passed", frameOfTick(60), 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunVoice voice(kRate);
    voice.start(3);
    render(voice, c.rendered);
    EXPECT_EQ(voice.segment(3, c.tick, 440, 20), c.late);
  }
  // Behind an entry that sounds, the next one is in time up to its own tick.
  RunVoice voice(kRate);
  voice.start(4);
  EXPECT_FALSE(voice.segment(4, 1, 440, 9));
  render(voice, frameOfTick(9) + 10);
  EXPECT_FALSE(voice.segment(4, 10, 880, 9));
  // Another run's entry, or one after a cut, is not heard at all: not late either.
  EXPECT_FALSE(voice.segment(5, 1, 440, 9));
  voice.cut(4, 12);
  EXPECT_FALSE(voice.segment(4, 1, 440, 9));
}

TEST(RunVoiceTest, TheBellSoundsForAboutATenthOfASecondOverSilenceAndRingsAfresh) {
  RunVoice voice(kRate);
  voice.bell();
  std::vector<float> out = render(voice, kRate / 20);  // 50 ms
  voice.bell();                                        // again, while it sounds
  const std::vector<float> rest = render(voice, kRate / 2);
  out.insert(out.end(), rest.begin(), rest.end());
  // The 800 Hz bell: one tone from the start to about 100 ms after the second ring.
  const auto heard = tones(out, 40);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].first, 0, 4);
  EXPECT_NEAR(static_cast<double>(heard[0].second), kRate / 20 + kRate / 10, kRate / 100);
}

}  // namespace
}  // namespace console
