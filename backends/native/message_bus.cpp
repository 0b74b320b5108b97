// Whether a message bus answers: a connection and the protocol's first line, with a deadline.
#include "backends/native/message_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace native {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value with its %xx escapes undone; nothing when an escape is broken.
std::optional<std::string> unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out.push_back(value[i]);
      continue;
    }
    const int high = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
    const int low = i + 2 < value.size() ? hexDigit(value[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

// Milliseconds left until `end`, at least 0.
int millisecondsLeft(std::chrono::steady_clock::time_point end) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::optional<std::string> unixSocketOf(std::string_view address) {
  while (!address.empty()) {
    const std::size_t end = address.find(';');
    const std::string_view entry = address.substr(0, end);
    address = end == std::string_view::npos ? std::string_view() : address.substr(end + 1);
    constexpr std::string_view kUnix = "unix:";
    if (entry.substr(0, kUnix.size()) != kUnix) continue;
    std::string_view pairs = entry.substr(kUnix.size());
    while (!pairs.empty()) {
      const std::size_t comma = pairs.find(',');
      const std::string_view pair = pairs.substr(0, comma);
      pairs = comma == std::string_view::npos ? std::string_view() : pairs.substr(comma + 1);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view key = pair.substr(0, equals);
      const std::optional<std::string> value = unescaped(pair.substr(equals + 1));
      if (!value || value->empty()) continue;
      if (key == "path") return *value;
      if (key == "abstract") return std::string(1, '\0') + *value;
    }
  }
  return std::nullopt;
}

BusAnswer askBus(const std::string& socketName, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  sockaddr_un place{};
  place.sun_family = AF_UNIX;
  if (socketName.empty() || socketName.size() >= sizeof(place.sun_path)) return BusAnswer::absent;
  std::memcpy(place.sun_path, socketName.data(), socketName.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + socketName.size() +
                                             (socketName[0] == '\0' ? 0 : 1));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return BusAnswer::absent;
  BusAnswer answer = BusAnswer::absent;
  // A listener whose queue is full keeps the connection waiting: that, too, is a bus that does
  // not answer.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&place), length) == 0 || errno == EAGAIN ||
      errno == EINPROGRESS) {
    answer = BusAnswer::silent;
    pollfd writable{.fd = fd, .events = POLLOUT, .revents = 0};
    int error = 0;
    socklen_t size = sizeof(error);
    if (::poll(&writable, 1, millisecondsLeft(end)) == 1 &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0) {
      if (error != 0) {
        answer = BusAnswer::absent;
      } else {
        // The greeting every client opens with: a NUL byte, then an authentication request as
        // the user this process runs as.
        char greeting[64];
        std::string uid = std::to_string(::getuid());
        std::string hex;
        for (const char c : uid) {
          std::snprintf(greeting, sizeof(greeting), "%02x", static_cast<unsigned char>(c));
          hex += greeting;
        }
        const std::string request = std::string(1, '\0') + "AUTH EXTERNAL " + hex + "\r\n";
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
          answer = BusAnswer::absent;  // gone already: a library finds that out at once too
        } else {
          // Any answer will do, a refusal or the connection closed included: only silence hangs
          // a library.
          pollfd readable{.fd = fd, .events = POLLIN, .revents = 0};
          if (::poll(&readable, 1, millisecondsLeft(end)) == 1) answer = BusAnswer::answers;
        }
      }
    }
  }
  ::close(fd);
  return answer;
}

}  // namespace native
