// Keys from a standard input that carries them: one byte per poll, never waiting for one.
#include "backends/native/stdin_keys.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace native {

bool StdinKeys::carriesKeys(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISREG(status.st_mode);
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
