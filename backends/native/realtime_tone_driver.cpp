// The tone player on the steady clock: the player's thread, the schedule of a run's ticks, and
// the sleep of a wait.
#include "backends/native/realtime_tone_driver.h"

#include <algorithm>

namespace native {

using console::kTimerClockHz;
using console::kTimerPeriodsPerTick;
using console::TonePlayer;

namespace {

using Clock = RealtimeToneDriver::Clock;

// The moment of player tick `index` after a start, in whole nanoseconds, from the tick index
// alone, so that no error builds up however long the player runs. Whole multiples of the timer
// clock rate are split off to keep the product far from overflow.
std::chrono::nanoseconds tickOffset(std::uint64_t index) {
  constexpr std::uint64_t kClock = kTimerClockHz;
  constexpr std::uint64_t kNanosecondsPerRound = kTimerPeriodsPerTick * 1'000'000'000ull;
  const std::uint64_t whole = index / kClock;
  const std::uint64_t rest = index % kClock;
  return std::chrono::nanoseconds(static_cast<std::int64_t>(whole * kNanosecondsPerRound +
                                                            rest * kNanosecondsPerRound / kClock));
}

// Whole player ticks in a span of the steady clock, the inverse of tickOffset, split the same way.
std::uint64_t ticksIn(Clock::duration span) {
  constexpr std::uint64_t kNanosecondsPerRound = kTimerPeriodsPerTick * 1'000'000'000ull;
  const auto nanoseconds = static_cast<std::uint64_t>(std::max<std::int64_t>(
      0, std::chrono::duration_cast<std::chrono::nanoseconds>(span).count()));
  const std::uint64_t whole = nanoseconds / kNanosecondsPerRound;
  const std::uint64_t rest = nanoseconds % kNanosecondsPerRound;
  return whole * kTimerClockHz + rest * kTimerClockHz / kNanosecondsPerRound;
}

}  // namespace

std::uint64_t RealtimeToneDriver::now() const {
  return ticksIn(Clock::now() - madeAt_);
}

RealtimeToneDriver::RealtimeToneDriver(console::AudioOutput* audio) : audio_(audio) {
  thread_ = std::thread([this] { run(); });
}

RealtimeToneDriver::~RealtimeToneDriver() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RealtimeToneDriver::runStarted() {
  startedAt_ = Clock::now();
  ticksDue_ = 0;
  ++startGeneration_;
  wake_.notify_all();
}

// Every tick that is due by now, each as of its own moment.
std::uint64_t RealtimeToneDriver::ticksDue() {
  const Clock::time_point now = Clock::now();
  while (startedAt_ + tickOffset(ticksDue_ + 1) <= now) ++ticksDue_;
  return ticksDue_;
}

void RealtimeToneDriver::ticked(const TonePlayer::Change& change, std::uint64_t tick,
                                bool waitersMayWake) {
  ticksRun_.fetch_add(1, std::memory_order_relaxed);
  if (audio_ != nullptr && change.kind == TonePlayer::Change::Kind::entryStarted) {
    const Clock::time_point due = startedAt_ + tickOffset(tick);
    audio_->segment(
        change.entry.frequency, change.entry.duration,
        std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count());
  }
  // A waiter waits for room in the queue (an entry taken), the nearly-idle state or the stop:
  // only a tick that brings one of them wakes the program; the others count down unseen.
  if (waitersMayWake) changed_.notify_all();
}

void RealtimeToneDriver::dropped(bool wasRunning, std::uint32_t unsoundedTicks) {
  if (audio_ != nullptr) audio_->cut(wasRunning ? unsoundedTicks : 0);
  changed_.notify_all();
  wake_.notify_all();
}

// Between the ticks that change what the program can see (an entry starts, the player becomes
// nearly idle or stops), a tick only counts down: the thread sleeps through those and runs them,
// back to back, at the next tick that matters, or whenever the program looks (every call catches
// up first). Each tick still acts as of its own moment; a late one runs at once.
void RealtimeToneDriver::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Asleep while the player is stopped: an idle program costs nothing here.
    wake_.wait(lock, [this] { return closing_ || playerLocked().running(); });
    if (closing_) return;
    const std::uint64_t generation = startGeneration_;
    const auto interrupted = [&] {
      return closing_ || !playerLocked().running() || generation != startGeneration_;
    };
    while (!interrupted()) {
      // The next tick that matters: the one that leaves a single tick of the entry (the
      // nearly-idle state may begin there), else the very next.
      const std::uint32_t left = playerLocked().ticksLeft();
      const std::uint64_t ahead = left > 2 ? left - 1 : 1;
      const Clock::time_point due = startedAt_ + tickOffset(ticksOfRun() + ahead);
      if (Clock::now() < due && wake_.wait_until(lock, due, interrupted)) continue;
      catchUpLocked();
      lock.unlock();
      lock.lock();
    }
  }
}

void RealtimeToneDriver::sleepUntil(std::uint64_t tick, Clock::time_point notAfter) {
  std::unique_lock lock(mutex_);
  const std::uint64_t generation = startGeneration_;
  const auto reached = [&] {
    catchUpLocked();
    return ticksOfRun() >= tick || !playerLocked().running() || generation != startGeneration_;
  };
  if (reached()) return;
  // The player's thread runs the tick and wakes the sleep: a tick that a wait looks for is one
  // that changes what it can see. The program does not wake for it by a timer of its own, which
  // would only contend with that thread for the mutex at the very moment of the tick.
  if (notAfter == Clock::time_point::max()) {
    changed_.wait(lock, reached);
  } else {
    changed_.wait_until(lock, notAfter, reached);
  }
}

void RealtimeToneDriver::ringBell() {
  std::lock_guard lock(mutex_);
  if (audio_ != nullptr) audio_->bell();
}

}  // namespace native
