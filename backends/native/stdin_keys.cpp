// Keys from a redirected standard input: one byte per poll, never waiting for one.
#include "backends/native/stdin_keys.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace native {

bool StdinKeys::stdinIsRedirected() {
  return isatty(0) == 0;
}

StdinKeys::StdinKeys(int fd) : fd_(fd) {}

std::optional<KeyText> StdinKeys::poll() {
  if (fd_ < 0) return std::nullopt;
  pollfd request{.fd = fd_, .events = POLLIN, .revents = 0};
  const int ready = ::poll(&request, 1, 0);
  if (ready < 0) return errno == EINTR ? std::optional<KeyText>(KeyText{}) : std::nullopt;
  if (ready == 0) return KeyText{};
  if ((request.revents & POLLNVAL) != 0) return std::nullopt;
  // Readable, or the writer has gone (POLLHUP) or failed (POLLERR): the read tells which. Poll
  // said it will not block, so a blocking descriptor is fine here.
  unsigned char byte = 0;
  const ssize_t count = ::read(fd_, &byte, 1);
  if (count == 1) return KeyText(1, static_cast<char>(byte));
  if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return KeyText{};
  return std::nullopt;
}

}  // namespace native
