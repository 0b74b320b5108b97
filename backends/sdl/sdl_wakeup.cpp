// The wake-up's thread: it polls the termination signals' pipe, standard input and its own
// control pipe, and turns news from the first two into one SDL event.
#include "backends/sdl/sdl_wakeup.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "backends/native/self_pipe.h"

namespace sdl {

SdlWakeup::SdlWakeup(int input, const native::TerminationSignals& signals)
    : input_(input), signals_(signals), eventType_(SDL_RegisterEvents(1)) {
  if (!native::openSelfPipe(control_)) return;
  thread_ = std::thread([this] { run(); });
}

SdlWakeup::~SdlWakeup() {
  if (thread_.joinable()) {
    const char byte = 'q';
    [[maybe_unused]] const ssize_t written = write(control_[1], &byte, 1);
    thread_.join();
  }
  native::closeSelfPipe(control_);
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
                               {signals_.wakeDescriptor(), POLLIN, 0},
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
      signals_.drainWakeups();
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
