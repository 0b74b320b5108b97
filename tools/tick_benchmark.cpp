// Measures the real-time tone driver while the trainer's sounds play in a loop: the title tune,
// the error tunes "L15N6N3." and "p5", the praise sweep and the goodbye tune, one after another
// with no silence between them, so that the player runs on one tick schedule from the first start
// to the end. The audio output records, on the player thread, when each entry starts and at which
// tick; the program's calls are timed as they return. Afterwards the same calls run on the
// tick-exact virtual driver, which gives the tick of every entry start and of every return as
// designed. Prints a table of the figures with the machine; a measurement, so it always exits 0.
//
// Usage: tick-benchmark [SECONDS] (default 20)
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "backends/native/realtime_tone_driver.h"
#include "console/sound.h"
#include "console/virtual_tone_driver.h"

namespace {

using console::Sound;
using console::SoundEntry;
using native::RealtimeToneDriver;
using Clock = std::chrono::steady_clock;

constexpr double kTickSeconds =
    static_cast<double>(console::kTimerPeriodsPerTick) / console::kTimerClockHz;
constexpr double kTicksPerSecond = 1.0 / kTickSeconds;

// The moment of tick `index` after a start, rounded down to whole nanoseconds as the driver
// schedules it.
std::chrono::nanoseconds tickOffset(std::uint64_t index) {
  constexpr std::uint64_t kClock = console::kTimerClockHz;
  constexpr std::uint64_t kNanosecondsPerRound = console::kTimerPeriodsPerTick * 1'000'000'000ull;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(
      index / kClock * kNanosecondsPerRound + index % kClock * kNanosecondsPerRound / kClock));
}

double microseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// --- The sounds ------------------------------------------------------------------------------

// One call of the loop: a tune, or one tone of the praise sweep.
struct Call {
  const char* sound = nullptr;  // which of the trainer's sounds it belongs to
  const char* tune = nullptr;   // null for a tone
  std::int16_t frequency = 0;
};

std::vector<Call> loopCalls() {
  std::vector<Call> calls = {
      {"title tune", "O4L13EFGA.GA."}, {"L15N6N3.", "L15N6N3."}, {"p5", "p5"}};
  for (std::int16_t frequency = 440; frequency <= 1430; frequency += 110) {
    calls.push_back({"praise tone", nullptr, frequency});
  }
  calls.push_back({"goodbye tune", "o4l11agagaagfega"});
  return calls;
}

void play(Sound& sound, const Call& call) {
  if (call.tune != nullptr) {
    sound.playTune(call.tune);
  } else {
    sound.playTone(call.frequency, call.frequency / 1500.0f);
  }
}

// --- What the player thread sees -------------------------------------------------------------

struct SegmentRecord {
  Clock::time_point at;
  std::uint64_t tick = 0;  // ticks run since the start, counting the one that took the entry
  std::uint16_t frequency = 0;
  std::uint32_t ticks = 0;
};

// Stores every segment into an array made beforehand, with an atomic index: no lock and no
// allocation on the player thread.
class RecordingAudio final : public console::AudioOutput {
 public:
  explicit RecordingAudio(std::size_t capacity) : records_(capacity) {}
  // Before the first sound.
  void attach(const RealtimeToneDriver& driver) { driver_ = &driver; }

  void segment(std::uint16_t frequency, std::uint32_t ticks, std::int64_t) override {
    const Clock::time_point at = Clock::now();
    const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed);
    if (index < records_.size()) records_[index] = {at, driver_->ticksRun(), frequency, ticks};
  }
  void cut(std::uint32_t) override { cuts_.fetch_add(1, std::memory_order_relaxed); }
  void bell() override {}

  // Once the player has stopped.
  std::span<const SegmentRecord> records() const {
    return {records_.data(), std::min(next_.load(), records_.size())};
  }
  std::size_t dropped() const { return next_.load() - records().size(); }
  int cuts() const { return cuts_.load(); }

 private:
  const RealtimeToneDriver* driver_ = nullptr;
  std::vector<SegmentRecord> records_;
  std::atomic<std::size_t> next_{0};
  std::atomic<int> cuts_{0};
};

// --- What the program thread sees ------------------------------------------------------------

// Passes the program's calls on to the real-time driver and times the two that only take the
// driver's mutex and let go (the queue never fills here): queue and start. A call's length bounds
// how long it held the mutex, waiting for a tick in progress included.
class TimedDriver final : public console::ToneDriver {
 public:
  TimedDriver(RealtimeToneDriver& driver, std::size_t expectedCalls) : driver_(driver) {
    queueMicroseconds_.reserve(expectedCalls);
    startMicroseconds_.reserve(expectedCalls);
  }

  bool queue(const SoundEntry& entry, console::ToneWaiter& waiter) override {
    const Clock::time_point before = Clock::now();
    const bool queued = driver_.queue(entry, waiter);
    queueMicroseconds_.push_back(microseconds(Clock::now() - before));
    return queued;
  }
  void start() override {
    const Clock::time_point before = Clock::now();
    driver_.start();
    const Clock::time_point after = Clock::now();
    startMicroseconds_.push_back(microseconds(after - before));
    // The player is stopped before the first start and never stops in the loop: the driver took
    // tick 0 of its schedule within this call.
    if (!started_) {
      started_ = true;
      origin_ = before;
      originUncertainty_ = after - before;
    }
  }
  bool waitNearlyIdle(console::ToneWaiter& waiter) override {
    return driver_.waitNearlyIdle(waiter);
  }
  bool waitStopped(console::ToneWaiter& waiter) override { return driver_.waitStopped(waiter); }
  void stopAndDrop() override { driver_.stopAndDrop(); }
  void ringBell() override { driver_.ringBell(); }
  std::uint64_t now() const override { return driver_.now(); }

  Clock::time_point origin() const { return origin_; }
  Clock::duration originUncertainty() const { return originUncertainty_; }
  const std::vector<double>& queueMicroseconds() const { return queueMicroseconds_; }
  const std::vector<double>& startMicroseconds() const { return startMicroseconds_; }

 private:
  RealtimeToneDriver& driver_;
  bool started_ = false;
  Clock::time_point origin_;
  Clock::duration originUncertainty_{};
  std::vector<double> queueMicroseconds_;
  std::vector<double> startMicroseconds_;
};

// The back-end's side of the waits, as the program's: looks after nothing, counts its calls and
// sleeps on the driver's clock for at most a display refresh at a time.
class ServiceCounter final : public console::ToneWaiter {
 public:
  explicit ServiceCounter(RealtimeToneDriver& driver) : driver_(driver) {}
  bool idleUntil(std::uint64_t tick) override {
    ++calls_;
    driver_.sleepUntil(tick, Clock::now() + std::chrono::milliseconds(16));
    return true;
  }
  int calls() const { return calls_; }

 private:
  RealtimeToneDriver& driver_;
  int calls_ = 0;
};

// --- Figures ---------------------------------------------------------------------------------

struct Spread {
  std::size_t count = 0;
  double median = 0;
  double p99 = 0;
  double max = 0;
};

Spread spreadOf(std::vector<double> values) {
  Spread spread;
  spread.count = values.size();
  if (values.empty()) return spread;
  std::sort(values.begin(), values.end());
  const auto rank = [&](double share) {
    const auto index = static_cast<std::size_t>(std::ceil(share * values.size()));
    return values[std::clamp<std::size_t>(index, 1, values.size()) - 1];
  };
  spread.median = rank(0.5);
  spread.p99 = rank(0.99);
  spread.max = values.back();
  return spread;
}

// The least-squares slope of `values` over `times`.
double slope(const std::vector<double>& times, const std::vector<double>& values) {
  const std::size_t count = std::min(times.size(), values.size());
  if (count < 2) return 0;
  double meanTime = 0;
  double meanValue = 0;
  for (std::size_t i = 0; i < count; ++i) {
    meanTime += times[i] / count;
    meanValue += values[i] / count;
  }
  double covariance = 0;
  double variance = 0;
  for (std::size_t i = 0; i < count; ++i) {
    covariance += (times[i] - meanTime) * (values[i] - meanValue);
    variance += (times[i] - meanTime) * (times[i] - meanTime);
  }
  return variance > 0 ? covariance / variance : 0;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string cpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(" \t", colon + 1));
    }
  }
  return "unknown";
}

int processorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  return 0;
}

void printSpread(const char* label, const Spread& spread, const char* unit) {
  std::printf("  %-40s %6zu %9.3f %9.3f %9.3f  %s\n", label, spread.count, spread.median,
              spread.p99, spread.max, unit);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 20;
  if (argc > 2 || (argc == 2 && !((seconds = std::atof(argv[1])) > 0))) {
    std::fprintf(stderr, "usage: tick-benchmark [SECONDS]  (default 20)\n");
    return 2;
  }
  const std::vector<Call> calls = loopCalls();
  // At most one entry starts per tick; the run ends with the loop that is under way.
  const auto expectedTicks = static_cast<std::size_t>((seconds + 30) * kTicksPerSecond);
  RecordingAudio audio(expectedTicks);
  RealtimeToneDriver driver(&audio);
  ServiceCounter waiter(driver);
  audio.attach(driver);
  TimedDriver timed(driver, expectedTicks);
  Sound sound(timed, waiter);
  std::vector<Clock::time_point> returns;
  returns.reserve(expectedTicks);

  // The real run: whole loops until the time is up.
  const double cpuBefore = cpuSeconds();
  const Clock::time_point runStart = Clock::now();
  int loops = 0;
  while (loops == 0 || Clock::now() - runStart < std::chrono::duration<double>(seconds)) {
    for (const Call& call : calls) {
      play(sound, call);
      returns.push_back(Clock::now());
    }
    ++loops;
  }
  // While the player still runs: its ticks against the steady clock since its start.
  const std::uint64_t ticksRunAtEnd = driver.ticksRun();
  const Clock::time_point endOfLoops = Clock::now();
  timed.waitStopped(waiter);
  const Clock::time_point runEnd = Clock::now();
  const double cpuUsed = cpuSeconds() - cpuBefore;
  const std::uint64_t ticksRunInAll = driver.ticksRun();

  // The same calls on the tick-exact model.
  console::VirtualToneDriver model;
  Sound modelSound(model, model);
  std::vector<std::uint64_t> designedReturns;
  for (int loop = 0; loop < loops; ++loop) {
    for (const Call& call : calls) {
      play(modelSound, call);
      designedReturns.push_back(model.now());
    }
  }
  model.waitStopped();
  std::vector<console::SoundEvent> designedStarts;
  int designedStops = 0;
  for (const console::SoundEvent& event : model.events()) {
    if (event.kind == console::SoundEvent::Kind::entryStarted) designedStarts.push_back(event);
    if (event.kind == console::SoundEvent::Kind::stopped) ++designedStops;
  }

  // (a) Ticks against the clock.
  const double elapsed = std::chrono::duration<double>(endOfLoops - timed.origin()).count();
  const double ticksDue = elapsed * kTicksPerSecond;
  const double tickDifference = static_cast<double>(ticksRunAtEnd) - ticksDue;

  // (b) Lateness of the ticks at which entries started, and whether each came at its tick.
  const std::span<const SegmentRecord> records = audio.records();
  std::vector<double> lateness;
  std::vector<double> minutesSinceStart;
  std::size_t offSchedule = records.size() == designedStarts.size() ? 0 : 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const SegmentRecord& record = records[i];
    lateness.push_back(microseconds(record.at - (timed.origin() + tickOffset(record.tick))));
    minutesSinceStart.push_back(
        std::chrono::duration<double, std::ratio<60>>(record.at - timed.origin()).count());
    if (i < designedStarts.size()) {
      const console::SoundEvent& designed = designedStarts[i];
      if (designed.tick != record.tick || designed.entry.frequency != record.frequency ||
          designed.entry.duration != record.ticks) {
        ++offSchedule;
      }
    }
  }

  // (c) Returns of the program's waits against their designed ticks, per sound.
  std::vector<std::vector<double>> overrunBySound(calls.size());
  std::vector<double> overrunOfAll;
  double firstTitleOverrun = 0;
  for (std::size_t i = 0; i < returns.size(); ++i) {
    const double overrun =
        microseconds(returns[i] - (timed.origin() + tickOffset(designedReturns[i]))) / 1000.0;
    overrunBySound[i % calls.size()].push_back(overrun);
    overrunOfAll.push_back(overrun);
    if (i == 0) firstTitleOverrun = overrun;
  }

  const double wall = std::chrono::duration<double>(runEnd - runStart).count();
  std::printf("tick-benchmark: %.1f s; loops of the trainer's sounds: %d; calls: %zu\n", wall,
              loops, returns.size());
  std::printf("machine: %d processors (nproc), %s\n\n", processorCount(), cpuModel().c_str());
  std::printf("(a) ticks run against the steady clock, %.1f s after the start\n", elapsed);
  std::printf("  ticks run %llu, due %.1f: %+.2f ticks, %+.3f ticks per minute\n",
              static_cast<unsigned long long>(ticksRunAtEnd), ticksDue, tickDifference,
              tickDifference / (elapsed / 60.0));
  const double latenessTrend = slope(minutesSinceStart, lateness);
  std::printf("  lateness trend over the run: %+.3f us per minute = %+.5f ticks per minute\n",
              latenessTrend, latenessTrend / (kTickSeconds * 1e6));
  std::printf("  ticks in all %llu, as designed %llu; unplanned stops %s\n\n",
              static_cast<unsigned long long>(ticksRunInAll),
              static_cast<unsigned long long>(model.now()),
              ticksRunInAll == model.now() && designedStops == 1 ? "none" : "SOME");
  std::printf("  %-40s %6s %9s %9s %9s\n", "", "n", "median", "p99", "max");
  std::printf("(b) tick lateness against its schedule\n");
  printSpread("at the ticks that started an entry", spreadOf(lateness), "us");
  std::printf("  entries off their designed tick: %zu of %zu (dropped records %zu)\n", offSchedule,
              records.size(), audio.dropped());
  std::printf("(c) wait return - designed return tick\n");
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // One row per sound: the praise tones share a row.
    if (i > 0 && std::string(calls[i].sound) == calls[i - 1].sound) continue;
    std::vector<double> values;
    for (std::size_t j = i; j < calls.size() && std::string(calls[j].sound) == calls[i].sound;
         ++j) {
      values.insert(values.end(), overrunBySound[j].begin(), overrunBySound[j].end());
    }
    printSpread(calls[i].sound, spreadOf(values), "ms");
  }
  printSpread("all calls", spreadOf(overrunOfAll), "ms");
  std::printf("  first title tune, from silence: returned %.3f ms after 480 ticks (%.3f ms)\n",
              firstTitleOverrun, 480 * kTickSeconds * 1000);
  std::printf("(d) program calls holding the driver's mutex\n");
  printSpread("queue()", spreadOf(timed.queueMicroseconds()), "us");
  printSpread("start()", spreadOf(timed.startMicroseconds()), "us");
  std::printf("(e) CPU time of the process: %.3f s over %.1f s = %.2f %% of one core\n", cpuUsed,
              wall, 100.0 * cpuUsed / wall);
  std::printf("\nwaits kept the program alive %.0f times per second; cuts %d\n",
              waiter.calls() / wall, audio.cuts());
  std::printf("schedule origin taken from the first start() call, within %.1f us\n",
              microseconds(timed.originUncertainty()));
  return 0;
}
