#include "backends/native/termination_signals.h"

#include <signal.h>

#include <array>
#include <atomic>

namespace native {

namespace {

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::array<struct sigaction, kTerminationSignals.size()> previous{};

extern "C" void onTerminationSignal(int) {
  signalled.store(true);
}

}  // namespace

TerminationSignals::TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], nullptr, &previous[i]);
    // A program started to ignore a hang-up (nohup) keeps ignoring it.
    if (kTerminationSignals[i] == SIGHUP && previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kTerminationSignals[i], &action, nullptr);
  }
}

TerminationSignals::~TerminationSignals() {
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], &previous[i], nullptr);
  }
}

bool TerminationSignals::received() {
  return signalled.load();
}

}  // namespace native
