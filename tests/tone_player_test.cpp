// The tone player: its queue, its counters and the per-tick step.
#include "console/tone_player.h"

#include <gtest/gtest.h>

#include <vector>

#include "sound_entries.h"

namespace console {
namespace {

using Kind = TonePlayer::Change::Kind;

using entries::gap;
using entries::note;

// Two counts are kept apart here: queued() covers every entry and is what the capacity limits,
// while waitingCount() leaves the gaps out.
TEST(TonePlayerTest, QueueHoldsThirtyEightEntriesAndCountsOnlyCountedOnes) {
  TonePlayer player;
  EXPECT_FALSE(player.running());
  EXPECT_TRUE(player.nearlyIdle());
  for (int i = 0; i < TonePlayer::kQueueCapacity; ++i) {
    EXPECT_FALSE(player.queueFull());
    // Even indexes queue notes and odd ones gaps, so the 38 entries hold 19 of each, and the
    // waiting count ends at 19.
    EXPECT_TRUE(player.queue(i % 2 == 0 ? note(440, 5) : gap(2)));
  }
  EXPECT_EQ(TonePlayer::kQueueCapacity, 38);
  EXPECT_TRUE(player.queueFull());
  EXPECT_EQ(player.queued(), 38);
  EXPECT_EQ(player.waitingCount(), 19);
  // A refused entry must leave both counts as they were.
  EXPECT_FALSE(player.queue(note(880, 1)));
  EXPECT_EQ(player.queued(), 38);
  EXPECT_EQ(player.waitingCount(), 19);
  // Queueing alone neither starts the player nor sounds anything.
  EXPECT_FALSE(player.running());
  EXPECT_EQ(player.tick().kind, Kind::none);
  EXPECT_EQ(player.queued(), 38);
}

// The tick that starts an entry of n ticks leaves ticksLeft at n, and the following ticks bring it
// down to 1; the tick after that starts the next entry. So the first note, 3 ticks long, holds
// ticks 1 to 3 and the gap begins on tick 4, with no idle tick between them.
TEST(TonePlayerTest, EachEntrySoundsForExactlyItsDurationAndTheNextFollowsAtOnce) {
  TonePlayer player;
  player.queue(note(1319, 3));
  player.queue(gap(2));
  // A note of frequency 0 is silent like a gap but is counted, so the waiting count drops from 2
  // to 1 when it starts on tick 6, though the sound stays at 0.
  player.queue(note(0, 1));
  player.queue(note(1760, 2));
  player.start();
  EXPECT_TRUE(player.running());
  // Starting takes nothing from the queue; the first tick does that.
  EXPECT_EQ(player.ticksLeft(), 0u);

  struct Step {
    Kind kind;
    std::uint16_t sounding;
    int waiting;
    std::uint32_t ticksLeft;
    int queued;
  };
  // Tick by tick, from the first tick after the start.
  const std::vector<Step> steps = {
      {Kind::entryStarted, 1319, 2, 3, 3},  // tick 1: the first entry starts
      {Kind::none, 1319, 2, 2, 3},
      {Kind::none, 1319, 2, 1, 3},
      {Kind::entryStarted, 0, 2, 2, 2},  // tick 4: the gap, not counted
      {Kind::none, 0, 2, 1, 2},
      {Kind::entryStarted, 0, 1, 1, 1},     // tick 6: a one-tick counted rest
      {Kind::entryStarted, 1760, 0, 2, 0},  // tick 7
      {Kind::none, 1760, 0, 1, 0},
      {Kind::stopped, 0, 0, 0, 0},  // tick 9: the queue is empty
      {Kind::none, 0, 0, 0, 0},     // stopped: ticks do nothing
  };
  const std::vector<SoundEntry> started = {note(1319, 3), gap(2), note(0, 1), note(1760, 2)};
  std::size_t next = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const TonePlayer::Change change = player.tick();
    const Step& step = steps[i];
    EXPECT_EQ(change.kind, step.kind) << "tick " << i + 1;
    if (change.kind == Kind::entryStarted) {
      // This check is fatal because one start too many would otherwise read past the end of the
      // list on the next line.
      ASSERT_LT(next, started.size());
      EXPECT_EQ(change.entry, started[next++]) << "tick " << i + 1;
    }
    EXPECT_EQ(player.sounding(), step.sounding) << "tick " << i + 1;
    EXPECT_EQ(player.waitingCount(), step.waiting) << "tick " << i + 1;
    EXPECT_EQ(player.ticksLeft(), step.ticksLeft) << "tick " << i + 1;
    EXPECT_EQ(player.queued(), step.queued) << "tick " << i + 1;
  }
  EXPECT_EQ(next, started.size());
  EXPECT_FALSE(player.running());
}

// The three notes of 3 ticks start on ticks 1, 4 and 7. Only on ticks 6 and 9 do both conditions
// hold: on tick 3 one tick is left but two notes wait, and on tick 4 one note waits but three
// ticks are left.
TEST(TonePlayerTest, NearlyIdleNeedsBothAtMostOneWaitingAndAtMostOneTickLeft) {
  TonePlayer player;
  player.queue(note(440, 3));
  player.queue(note(550, 3));
  player.queue(note(660, 3));
  EXPECT_FALSE(player.nearlyIdle());  // three waiting
  player.start();
  player.tick();  // 440 starts: two waiting, three ticks left
  EXPECT_FALSE(player.nearlyIdle());
  player.tick();
  player.tick();  // two waiting, one tick left
  EXPECT_EQ(player.ticksLeft(), 1u);
  EXPECT_FALSE(player.nearlyIdle());
  player.tick();  // 550 starts: one waiting, three ticks left
  EXPECT_EQ(player.waitingCount(), 1);
  EXPECT_FALSE(player.nearlyIdle());
  player.tick();
  EXPECT_FALSE(player.nearlyIdle());
  player.tick();  // one waiting, one tick left: for this one tick only
  EXPECT_TRUE(player.nearlyIdle());
  player.tick();  // 660 starts: none waiting, three ticks left
  EXPECT_FALSE(player.nearlyIdle());
  player.tick();
  player.tick();
  EXPECT_TRUE(player.nearlyIdle());
}

TEST(TonePlayerTest, StartingARunningPlayerChangesNothing) {
  TonePlayer player;
  player.queue(note(440, 5));
  player.queue(note(550, 5));
  player.start();
  player.tick();
  player.tick();
  EXPECT_EQ(player.ticksLeft(), 4u);
  // A second start must not begin the current entry again or skip ahead: after two ticks the
  // 5-tick note has 4 left, and the next tick simply brings it to 3.
  player.start();
  EXPECT_EQ(player.ticksLeft(), 4u);
  EXPECT_EQ(player.sounding(), 440);
  EXPECT_EQ(player.tick().kind, Kind::none);
  EXPECT_EQ(player.ticksLeft(), 3u);
}

TEST(TonePlayerTest, StopAndDropSilencesAndEmptiesAtOnce) {
  TonePlayer player;
  player.queue(note(440, 50));
  player.queue(gap(5));
  player.queue(note(550, 50));
  player.start();
  player.tick();
  player.stopAndDrop();
  EXPECT_FALSE(player.running());
  EXPECT_EQ(player.queued(), 0);
  EXPECT_EQ(player.waitingCount(), 0);
  EXPECT_EQ(player.ticksLeft(), 0u);
  EXPECT_EQ(player.sounding(), 0);
  EXPECT_TRUE(player.nearlyIdle());
  // After a drop the player is already stopped, so no stopped change follows; that change is
  // reported only when a tick finds the queue run out.
  EXPECT_EQ(player.tick().kind, Kind::none);
  // The queue is usable again, from its full capacity.
  for (int i = 0; i < TonePlayer::kQueueCapacity; ++i) EXPECT_TRUE(player.queue(note(660, 1)));
  // The entry beyond the capacity is refused again, which shows that the dropped entries gave back
  // exactly their places.
  EXPECT_FALSE(player.queue(note(660, 1)));
  player.start();
  const TonePlayer::Change change = player.tick();
  EXPECT_EQ(change.kind, Kind::entryStarted);
  EXPECT_EQ(change.entry, note(660, 1));
}

// A start with nothing queued is accepted, and the player counts as running until its first tick
// finds no entry.
TEST(TonePlayerTest, StartingWithAnEmptyQueueStopsOnTheFirstTick) {
  TonePlayer player;
  player.start();
  EXPECT_TRUE(player.running());
  EXPECT_EQ(player.tick().kind, Kind::stopped);
  EXPECT_FALSE(player.running());
}

// A hundred entries pass through 38 places, so places must be reused. Each entry has its own
// frequency, 100 to 199, so a lost, repeated or swapped one shows in the final comparison.
TEST(TonePlayerTest, TheQueueWrapsAroundInOrder) {
  TonePlayer player;
  std::vector<SoundEntry> expected;
  for (int i = 0; i < 100; ++i) expected.push_back(note(static_cast<std::uint16_t>(100 + i), 1));
  std::vector<SoundEntry> heard;
  std::size_t next = 0;
  // Starting before anything is queued does no harm here, since the loop fills the queue before
  // its first tick.
  player.start();
  while (heard.size() < expected.size()) {
    while (next < expected.size() && player.queue(expected[next])) ++next;
    const TonePlayer::Change change = player.tick();
    // This has to be fatal: a stopped player starts no more entries, so the loop would never reach
    // its end.
    ASSERT_NE(change.kind, Kind::stopped);
    if (change.kind == Kind::entryStarted) heard.push_back(change.entry);
  }
  EXPECT_EQ(heard, expected);
}

}  // namespace
}  // namespace console
