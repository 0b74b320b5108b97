// The termination signals' handler, its note and its self-pipe.
#include "backends/native/termination_signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "backends/native/self_pipe.h"

namespace native {

namespace {

constexpr std::array<int, 3> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The self-pipe: the handler writes its write end, a sleeping back-end watches its read end.
int wakePipe[2] = {-1, -1};

std::array<struct sigaction, kTerminationSignals.size()> previous{};

extern "C" void onTerminationSignal(int) {
  signalled.store(true);
  if (wakePipe[1] < 0) return;
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] const ssize_t written = write(wakePipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  // The pipe first: a signal that comes while the handlers are installed finds it.
  openSelfPipe(wakePipe);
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
  closeSelfPipe(wakePipe);
}

bool TerminationSignals::received() {
  return signalled.load();
}

int TerminationSignals::wakeDescriptor() const {
  return wakePipe[0];
}

void TerminationSignals::drainWakeups() const {
  if (wakePipe[0] < 0) return;
  char buffer[64];
  while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace native
