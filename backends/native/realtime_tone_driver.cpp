#include "backends/native/realtime_tone_driver.h"

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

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

// A service that asks to be called at once still leaves the processor this long between calls.
constexpr std::chrono::microseconds kShortestService{500};

}  // namespace

RealtimeToneDriver::RealtimeToneDriver(AudioOutput* audio, Service service)
    : audio_(audio), service_(std::move(service)) {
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

void RealtimeToneDriver::startLocked() {
  if (player_.running()) return;
  player_.start();
  startedAt_ = Clock::now();
  ticksSinceStart_ = 0;
  ++startGeneration_;
  wake_.notify_all();
}

// Runs every tick that is due by `now` and has not run yet, each as of its own moment.
void RealtimeToneDriver::catchUpLocked(Clock::time_point now) {
  while (player_.running()) {
    const Clock::time_point due = startedAt_ + tickOffset(ticksSinceStart_ + 1);
    if (due > now) return;
    ++ticksSinceStart_;
    tickLocked(due);
  }
}

void RealtimeToneDriver::tickLocked(Clock::time_point due) {
  const TonePlayer::Change change = player_.tick();
  ticksRun_.fetch_add(1, std::memory_order_relaxed);
  if (audio_ != nullptr && change.kind == TonePlayer::Change::Kind::entryStarted) {
    audio_->segment(
        change.entry.frequency, change.entry.duration,
        std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count());
  }
  // The nearly-idle state may last a single tick: keep it for a waiter that looks later.
  const bool becameNearlyIdle = player_.nearlyIdle() && !nearlyIdleSeen_;
  if (player_.nearlyIdle()) nearlyIdleSeen_ = true;
  // A waiter waits for room in the queue (an entry taken), the nearly-idle state or the stop:
  // only a tick that brings one of them wakes the program; the others count down unseen.
  if (change.kind != TonePlayer::Change::Kind::none || becameNearlyIdle) changed_.notify_all();
}

// Between the ticks that change what the program can see (an entry starts, the player becomes
// nearly idle or stops), a tick only counts down: the thread sleeps through those and runs them,
// back to back, at the next tick that matters, or whenever the program looks (every call catches
// up first). Each tick still acts as of its own moment; a late one runs at once.
void RealtimeToneDriver::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    // Asleep while the player is stopped: an idle program costs nothing here.
    wake_.wait(lock, [this] { return closing_ || player_.running(); });
    if (closing_) return;
    const std::uint64_t generation = startGeneration_;
    const auto interrupted = [&] {
      return closing_ || !player_.running() || generation != startGeneration_;
    };
    while (!interrupted()) {
      // The next tick that matters: the one that leaves a single tick of the entry (the
      // nearly-idle state may begin there), else the very next.
      const std::uint32_t left = player_.ticksLeft();
      const std::uint64_t ahead = left > 2 ? left - 1 : 1;
      const Clock::time_point due = startedAt_ + tickOffset(ticksSinceStart_ + ahead);
      if (Clock::now() < due && wake_.wait_until(lock, due, interrupted)) continue;
      catchUpLocked(Clock::now());
      lock.unlock();
      lock.lock();
    }
  }
}

template <typename Condition>
bool RealtimeToneDriver::waitFor(Condition condition) {
  std::unique_lock lock(mutex_);
  const auto holds = [&] {
    catchUpLocked(Clock::now());
    return condition();
  };
  if (holds()) return true;
  while (true) {
    // Keep the program alive with the mutex released: the service pumps the window's events and
    // says when it wants to be called next.
    lock.unlock();
    const ServiceReply reply = service_ ? service_() : ServiceReply{};
    lock.lock();
    if (holds()) return true;
    if (!reply.keepWaiting) return false;
    const auto interval = std::max<std::chrono::nanoseconds>(reply.callAgainIn, kShortestService);
    if (changed_.wait_for(lock, interval, holds)) return true;
  }
}

bool RealtimeToneDriver::queue(const SoundEntry& entry) {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      catchUpLocked(Clock::now());
      if (player_.queue(entry)) return true;
      // Full: the player must run to make room.
      startLocked();
    }
    if (!waitFor([this] { return !player_.queueFull(); })) return false;
  }
}

void RealtimeToneDriver::start() {
  std::lock_guard lock(mutex_);
  catchUpLocked(Clock::now());
  startLocked();
}

bool RealtimeToneDriver::waitNearlyIdle() {
  {
    std::lock_guard lock(mutex_);
    catchUpLocked(Clock::now());
    if (player_.nearlyIdle()) return true;
    // A stopped player with more than one counted entry waiting would never get there by itself.
    startLocked();
    nearlyIdleSeen_ = false;
  }
  return waitFor([this] { return nearlyIdleSeen_ || player_.nearlyIdle(); });
}

bool RealtimeToneDriver::waitStopped() {
  return waitFor([this] { return !player_.running(); });
}

void RealtimeToneDriver::stopAndDrop() {
  std::lock_guard lock(mutex_);
  catchUpLocked(Clock::now());
  const std::uint32_t unsounded = player_.running() ? player_.ticksLeft() : 0;
  player_.stopAndDrop();
  if (audio_ != nullptr) audio_->cut(unsounded);
  changed_.notify_all();
  wake_.notify_all();
}

void RealtimeToneDriver::ringBell() {
  std::lock_guard lock(mutex_);
  if (audio_ != nullptr) audio_->bell();
}

}  // namespace console
