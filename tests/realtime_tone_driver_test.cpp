// The real-time tone driver: the player thread keeps the tick rate by the steady clock, passes the
// entries to the audio output in order, and the waits keep the program alive and never miss the
// nearly-idle tick. These tests run in real time; they assert order and lower bounds of time,
// never tight upper bounds.
#include "backends/native/realtime_tone_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "console/program_end.h"
#include "console/sound.h"

namespace console {

using native::RealtimeToneDriver;
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kTickSeconds = 2048.0 / 1193180.0;

// A back-end's side of the waits: calls `service` (false: a quit), then sleeps on the driver's
// clock, for at most `longest`.
class ServiceWaiter final : public ToneWaiter {
 public:
  ServiceWaiter(RealtimeToneDriver& driver, std::function<bool()> service,
                Clock::duration longest = std::chrono::milliseconds(16))
      : driver_(driver), service_(std::move(service)), longest_(longest) {}
  bool idleUntil(std::uint64_t tick) override {
    if (!service_()) return false;
    driver_.sleepUntil(tick, Clock::now() + longest_);
    return true;
  }

 private:
  RealtimeToneDriver& driver_;
  std::function<bool()> service_;
  Clock::duration longest_;
};

class RecordingAudio final : public AudioOutput {
 public:
  void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t startNs) override {
    std::lock_guard lock(mutex_);
    starts_.push_back(startNs);
    segments_.push_back({true, frequency, static_cast<std::uint16_t>(ticks)});
  }
  void cut(std::uint32_t unsoundedTicks) override {
    std::lock_guard lock(mutex_);
    ++cuts_;
    lastUnsounded_ = unsoundedTicks;
  }
  std::uint32_t lastUnsounded() const {
    std::lock_guard lock(mutex_);
    return lastUnsounded_;
  }
  void bell() override {
    std::lock_guard lock(mutex_);
    ++bells_;
  }
  // The segments as entries (counted or not cannot be told from the output).
  std::vector<SoundEntry> segments() const {
    std::lock_guard lock(mutex_);
    return segments_;
  }
  // When the player started each segment, on the steady clock.
  std::vector<std::int64_t> starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  int cuts() const {
    std::lock_guard lock(mutex_);
    return cuts_;
  }
  int bells() const {
    std::lock_guard lock(mutex_);
    return bells_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SoundEntry> segments_;
  std::vector<std::int64_t> starts_;
  int cuts_ = 0;
  std::uint32_t lastUnsounded_ = 0;
  int bells_ = 0;
};

std::vector<SoundEntry> asSegments(std::vector<SoundEntry> entries) {
  for (SoundEntry& entry : entries) entry.counted = true;
  return entries;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(RealtimeToneDriverTest, TitleTuneReturnsAfterItsTicksAndSoundsItsEntriesInOrder) {
  RecordingAudio audio;
  int serviced = 0;
  RealtimeToneDriver driver(&audio);
  ServiceWaiter waiter(driver, [&] {
    ++serviced;
    return true;
  });
  Sound sound(driver, waiter);
  const Clock::time_point start = Clock::now();
  sound.playTune("O4L13EFGA.GA.");
  const double returnedAfter = secondsSince(start);
  const std::uint64_t ticksAtReturn = driver.ticksRun();
  EXPECT_GE(ticksAtReturn, 480u);
  EXPECT_GE(returnedAfter, 480 * kTickSeconds);
  // The service kept the program alive during the wait of about 0.8 s, as often as it asked
  // (this bound leaves room for a loaded machine).
  EXPECT_GT(serviced, 20);

  driver.waitStopped();
  const double stoppedAfter = secondsSince(start);
  EXPECT_GE(driver.ticksRun(), 625u);
  // Ticks never run ahead of their schedule.
  EXPECT_LE(static_cast<double>(driver.ticksRun()), stoppedAfter / kTickSeconds + 1);
  MusicSettings settings;
  const std::vector<SoundEntry> entries = parseTune("O4L13EFGA.GA.", settings);
  EXPECT_EQ(audio.segments(), asSegments(entries));
  EXPECT_EQ(audio.cuts(), 0);
  // Each segment starts at the tick-clock moment its predecessor ends, to the nanosecond, however
  // late the player's thread woke for it.
  const std::vector<std::int64_t> starts = audio.starts();
  ASSERT_EQ(starts.size(), entries.size());
  std::int64_t ticks = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    ticks += entries[i - 1].duration;
    const double expected = ticks * kTickSeconds * 1e9;
    EXPECT_NEAR(static_cast<double>(starts[i] - starts[0]), expected, 1.0) << "segment " << i;
  }
}

TEST(RealtimeToneDriverTest, StopAndDropCutsTheAudioAndThePlayerRests) {
  RecordingAudio audio;
  RealtimeToneDriver driver(&audio);
  driver.queue({true, 440, 5000});
  driver.queue({true, 550, 5000});
  driver.start();
  const Clock::time_point start = Clock::now();
  while (audio.segments().empty() && secondsSince(start) < 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(audio.segments(), (std::vector<SoundEntry>{{true, 440, 5000}}));
  const std::uint64_t before = driver.ticksRun();
  driver.stopAndDrop();
  const std::uint64_t after = driver.ticksRun();
  EXPECT_EQ(audio.cuts(), 1);
  // The first tick took the 5000-tick entry; the cut drops what the player had not reached.
  EXPECT_LE(audio.lastUnsounded(), 5000u - (before - 1));
  EXPECT_GE(audio.lastUnsounded(), 5000u - (after - 1) - 1);
  driver.waitStopped();  // returns at once
  driver.waitNearlyIdle();
  // A stopped player costs no ticks: the thread sleeps.
  const std::uint64_t ticks = driver.ticksRun();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(driver.ticksRun(), ticks);
  EXPECT_EQ(audio.segments().size(), 1u);
  // And it plays again after a new start.
  driver.queue({true, 660, 3});
  driver.start();
  driver.waitStopped();
  EXPECT_EQ(audio.segments().back(), (SoundEntry{true, 660, 3}));
}

TEST(RealtimeToneDriverTest, AFullQueueWaitsForRoomAndKeepsTheOrder) {
  RecordingAudio audio;
  RealtimeToneDriver driver(&audio);
  std::vector<SoundEntry> entries;
  for (int i = 0; i < 45; ++i) {
    entries.push_back({i % 2 == 0, static_cast<std::uint16_t>(i % 2 == 0 ? 400 + i : 0), 1});
  }
  for (const SoundEntry& entry : entries) driver.queue(entry);
  // The 39th entry had to wait for the player to take one.
  EXPECT_GE(driver.ticksRun(), 1u);
  driver.start();
  driver.waitStopped();
  EXPECT_EQ(audio.segments(), asSegments(entries));
  EXPECT_GE(driver.ticksRun(), 46u);
}

TEST(RealtimeToneDriverTest, ASlowProgramStillCatchesTheOneTickNearlyIdleState) {
  // The service takes several ticks each time; the player latches the nearly-idle tick, so the
  // third tone still follows the first one's end and not the second one's.
  RecordingAudio audio;
  RealtimeToneDriver driver(&audio);
  ServiceWaiter waiter(
      driver,
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
      },
      std::chrono::milliseconds(1));
  Sound sound(driver, waiter);
  driver.queue({true, 440, 21});
  driver.queue({true, 550, 300});
  driver.start();
  sound.playTone(660, 1.0f);  // returns when the first tone has one tick left
  const std::uint64_t returnedAt = driver.ticksRun();
  EXPECT_GE(returnedAt, 21u);
  EXPECT_LT(returnedAt, 21u + 150u);
  driver.stopAndDrop();
  EXPECT_EQ(audio.segments().front(), (SoundEntry{true, 440, 21}));
}

TEST(RealtimeToneDriverTest, AQuitReportedByTheServiceEndsTheWaitAndLeavesTheDriverUsable) {
  RecordingAudio audio;
  int calls = 0;
  bool quitting = true;
  RealtimeToneDriver driver(&audio);
  ServiceWaiter waiter(
      driver,
      [&] {
        ++calls;
        return !(quitting && calls == 5);
      },
      std::chrono::milliseconds(1));
  Sound sound(driver, waiter);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(sound.playTune("O4L13EFGA.GA."));
  EXPECT_EQ(calls, 5);
  // Five services a millisecond or so apart: far less than the tune's 0.8 s.
  EXPECT_LT(secondsSince(start), 0.4);
  // As at the program end: silence at once, without waiting on a held lock.
  sound.silence();
  EXPECT_EQ(audio.cuts(), 1);
  quitting = false;
  sound.playTune("L64A");
  driver.waitStopped();
  EXPECT_EQ(audio.segments().back(), (SoundEntry{true, 0, 1}));
  EXPECT_EQ(audio.segments()[audio.segments().size() - 2], (SoundEntry{true, 1760, 15}));
}

TEST(RealtimeToneDriverTest, BeepWaitsForTheEndAndRingsTheBell) {
  RecordingAudio audio;
  RealtimeToneDriver driver(&audio);
  Sound sound(driver, driver);
  sound.playTune("L64AB");
  sound.beep();
  EXPECT_EQ(audio.bells(), 1);
  EXPECT_GE(driver.ticksRun(), 33u);  // two notes of 16 ticks, and the stopping tick
  EXPECT_EQ(audio.segments().size(), 4u);
}

TEST(RealtimeToneDriverTest, ItsClockCountsPlayerTicksOfTheSteadyClockWhetherThePlayerRunsOrNot) {
  RealtimeToneDriver driver(nullptr);
  // The steady clock read around each look at the driver's: the ticks counted lie between the
  // ticks of the inner and of the outer span, give or take the one tick begun.
  const Clock::time_point outerStart = Clock::now();
  const std::uint64_t first = driver.now();
  const Clock::time_point innerStart = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const Clock::time_point innerEnd = Clock::now();
  const std::uint64_t last = driver.now();
  const Clock::time_point outerEnd = Clock::now();
  const auto ticksIn = [](Clock::duration span) {
    return std::chrono::duration<double>(span).count() / kTickSeconds;
  };
  const double counted = static_cast<double>(last - first);
  EXPECT_GE(counted, ticksIn(innerEnd - innerStart) - 1);
  EXPECT_LE(counted, ticksIn(outerEnd - outerStart) + 1);
  EXPECT_FALSE(driver.player().running()) << "the clock runs without the player";
}

TEST(RealtimeToneDriverTest, RunsSilentWithoutAnAudioOutput) {
  RealtimeToneDriver driver(nullptr);
  Sound sound(driver, driver);
  const Clock::time_point start = Clock::now();
  sound.playTune("L64AB");
  EXPECT_GE(driver.ticksRun(), 15u);
  driver.waitStopped();
  sound.beep();
  EXPECT_GE(driver.ticksRun(), 33u);
  EXPECT_GE(secondsSince(start), 32 * kTickSeconds);
}

}  // namespace
}  // namespace console
