// The window's X11 side finds SDL's other connections to the X server, whose writes it turns
// away when the server is lost: every other descriptor connected to the same named address, and
// nothing else. Run on sockets of the test's own, without an X server.
#include "backends/sdl/x11_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sdl::descriptorsConnectedAlike;

// A listening socket at an abstract address of the test's own, and the connections made to it.
class Server {
 public:
  explicit Server(const std::string& name) {
    const std::string unique = name + "-" + std::to_string(getpid());
    address_.sun_family = AF_UNIX;
    std::memcpy(address_.sun_path + 1, unique.data(), unique.size());  // sun_path[0] is 0
    length_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + unique.size());
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ok_ =
        listening_ >= 0 && bind(listening_, address(), length_) == 0 && listen(listening_, 8) == 0;
  }
  ~Server() {
    for (const int descriptor : connections_) close(descriptor);
    if (listening_ >= 0) close(listening_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool ok() const { return ok_; }
  int listening() const { return listening_; }
  // A new connection to it; -1 when it cannot be made.
  int connect() {
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return -1;
    if (::connect(descriptor, address(), length_) != 0) {
      close(descriptor);
      return -1;
    }
    connections_.push_back(descriptor);
    return descriptor;
  }
  // Closes one of its connections.
  void disconnect(int descriptor) {
    connections_.erase(std::remove(connections_.begin(), connections_.end(), descriptor),
                       connections_.end());
    close(descriptor);
  }

 private:
  const sockaddr* address() const { return reinterpret_cast<const sockaddr*>(&address_); }

  sockaddr_un address_{};
  socklen_t length_ = 0;
  int listening_ = -1;
  bool ok_ = false;
  std::vector<int> connections_;
};

std::vector<int> sorted(std::vector<int> descriptors) {
  std::sort(descriptors.begin(), descriptors.end());
  return descriptors;
}

TEST(X11Connections, TheOtherConnectionsToTheSameServerAndNothingElse) {
  Server server("x11-window-test-server");
  Server other("x11-window-test-other");
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(other.ok());
  const int first = server.connect();
  const int second = server.connect();
  const int third = server.connect();
  const int elsewhere = other.connect();
  int pair[2] = {-1, -1};
  int plain[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(pipe2(plain, O_CLOEXEC), 0);
  ASSERT_GE(std::min({first, second, third, elsewhere}), 0);

  // From each of the server's connections, the others; the search is made again from another.
  EXPECT_EQ(sorted(descriptorsConnectedAlike(first)), sorted({second, third}));
  EXPECT_EQ(sorted(descriptorsConnectedAlike(third)), sorted({first, second}));
  // The only connection to its server has no others.
  EXPECT_EQ(descriptorsConnectedAlike(elsewhere), std::vector<int>{});
  // A socket pair's sockets have peers without a name: alike in nothing, each other included.
  EXPECT_EQ(descriptorsConnectedAlike(pair[0]), std::vector<int>{});
  // A listening socket, and a descriptor that is no socket, have no peer at all.
  EXPECT_EQ(descriptorsConnectedAlike(server.listening()), std::vector<int>{});
  EXPECT_EQ(descriptorsConnectedAlike(plain[0]), std::vector<int>{});
  for (const int descriptor : {pair[0], pair[1], plain[0], plain[1]}) close(descriptor);

  // A connection closed since is not found again.
  server.disconnect(second);
  EXPECT_EQ(descriptorsConnectedAlike(first), std::vector<int>{third});
}

}  // namespace
