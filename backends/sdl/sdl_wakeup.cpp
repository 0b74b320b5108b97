#include "backends/sdl/sdl_wakeup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace sdl {

namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

int signalPipe[2] = {-1, -1};
std::array<struct sigaction, kSignals.size()> chainedTo{};
std::array<bool, kSignals.size()> chained{};

extern "C" void onSignal(int number) {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] != number || !chained[i]) continue;
    if ((chainedTo[i].sa_flags & SA_SIGINFO) == 0 && chainedTo[i].sa_handler != SIG_IGN &&
        chainedTo[i].sa_handler != SIG_DFL)
      chainedTo[i].sa_handler(number);
  }
  const int saved = errno;
  const char byte = 's';
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

bool makePipe(int fds[2]) {
  if (pipe(fds) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fcntl(fds[i], F_SETFL, fcntl(fds[i], F_GETFL) | O_NONBLOCK);
    fcntl(fds[i], F_SETFD, FD_CLOEXEC);
  }
  return true;
}

}  // namespace

SdlWakeup::SdlWakeup(int input) : input_(input), eventType_(SDL_RegisterEvents(1)) {
  if (!makePipe(signalPipe) || !makePipe(control_)) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction current {};
    sigaction(kSignals[i], nullptr, &current);
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler == SIG_IGN ||
        current.sa_handler == SIG_DFL)
      continue;
    chainedTo[i] = current;
    chained[i] = true;
    struct sigaction action = current;
    action.sa_handler = onSignal;
    sigaction(kSignals[i], &action, nullptr);
  }
  thread_ = std::thread([this] { run(); });
}

SdlWakeup::~SdlWakeup() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    if (chained[i]) sigaction(kSignals[i], &chainedTo[i], nullptr);
    chained[i] = false;
  }
  if (thread_.joinable()) {
    const char byte = 'q';
    [[maybe_unused]] const ssize_t written = write(control_[1], &byte, 1);
    thread_.join();
  }
  for (int* fds : {signalPipe, control_}) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i] >= 0) ::close(fds[i]);
      fds[i] = -1;
    }
  }
}

void SdlWakeup::rearm() {
  if (input_ < 0 || inputWatched_.load()) return;
  inputWatched_.store(true);
  const char byte = 'r';
  [[maybe_unused]] const ssize_t written = write(control_[1], &byte, 1);
}

void SdlWakeup::push() {
  SDL_Event event{};
  event.type = eventType_;
  SDL_PushEvent(&event);
}

void SdlWakeup::run() {
  while (true) {
    const bool watchInput = input_ >= 0 && inputWatched_.load();
    std::array<pollfd, 3> fds{{{control_[0], POLLIN, 0},
                               {signalPipe[0], POLLIN, 0},
                               {watchInput ? input_ : -1, POLLIN, 0}}};
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      char bytes[16];
      const ssize_t n = read(control_[0], bytes, sizeof bytes);
      for (ssize_t i = 0; i < n; ++i)
        if (bytes[i] == 'q') return;
    }
    if (fds[1].revents != 0) {
      drain(signalPipe[0]);
      push();
    }
    if (watchInput && fds[2].revents != 0) {
      // Reported once; watched again when the program has read and goes to sleep again.
      inputWatched_.store(false);
      push();
    }
  }
}

}  // namespace sdl
