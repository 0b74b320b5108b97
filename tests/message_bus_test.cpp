// Whether a message bus answers: the socket named by a bus address, and a deadline on its answer.
#include "backends/native/message_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace native {
namespace {

// An address is a list of entries separated by semicolons, each a transport with its key=value
// pairs. The first entry that names a usable socket wins, and nullopt means that none does.
TEST(MessageBusTest, TheSocketOfAnAddress) {
  struct Case {
    const char* address;
    std::optional<std::string> socket;
  };
  // Percent escapes are decoded, so %2c becomes a comma. An abstract name gets a zero byte in
  // front, as Linux expects. An empty path or a broken escape gives no socket at all.
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", "/run/user/1000/bus"},
      {"unix:path=/tmp/a%20b%2cc", "/tmp/a b,c"},
      {"unix:abstract=/tmp/dbus-XYZ,guid=0123", std::string(1, '\0') + "/tmp/dbus-XYZ"},
      {"unix:guid=0123,path=/run/bus", "/run/bus"},
      {"tcp:host=localhost,port=1;unix:path=/run/bus", "/run/bus"},
      {"unix:path=/first;unix:path=/second", "/first"},
      {"tcp:host=localhost,port=1", std::nullopt},
      {"disabled:", std::nullopt},
      {"unix:tmpdir=/tmp", std::nullopt},
      {"unix:path=", std::nullopt},
      {"unix:path=/bad%2", std::nullopt},
      {"unix:path=/bad%zz", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(unixSocketOf(c.address), c.socket) << c.address;
}

// A listening socket of its own in a fresh folder; `answering` sends a line to each greeting.
class Listener {
 public:
  explicit Listener(bool answering) {
    // The process number and the suffix keep test runs side by side, and the two kinds of
    // listener, out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("bus-test-" + std::to_string(::getpid()) + (answering ? "-a" : "-s"));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "bus").string();
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un place{};
    place.sun_family = AF_UNIX;
    std::memcpy(place.sun_path, path_.c_str(), path_.size() + 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&place), sizeof(place)), 0);
    // Listening starts before the thread does, so a client can connect at once and waits in the
    // queue until it is accepted.
    EXPECT_EQ(::listen(fd_, 4), 0);
    if (answering) {
      server_ = std::thread([this] {
        // Serves one client only. A negative result ends the thread, which is the way out if
        // nobody ever connects.
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char request[256];
        if (::read(client, request, sizeof(request)) > 0) {
          // The size minus one leaves the string's closing zero out of the answer.
          const char answer[] = "OK 0123456789abcdef\r\n";
          (void)!::write(client, answer, sizeof(answer) - 1);
        }
        ::close(client);
      });
    }
  }
  ~Listener() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The silent listener never started a thread, so there is nothing to join.
    if (server_.joinable()) server_.join();
    std::filesystem::remove_all(folder_);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
  int fd_ = -1;
  std::thread server_;
};

TEST(MessageBusTest, ABusThatAnswersASilentOneAndNoneAtAll) {
  using std::chrono::milliseconds;
  {
    // The long deadline costs no time when the answer comes, and leaves room for a slow machine.
    Listener answering(true);
    EXPECT_EQ(askBus(answering.path(), milliseconds(2000)), BusAnswer::answers);
  }
  {
    // Takes the connection (the system queues it) and never reads or answers, as a stopped
    // daemon does: silent once the deadline has passed, and not much later.
    Listener silent(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(askBus(silent.path(), milliseconds(200)), BusAnswer::silent);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound allows 10 ms for early wake-ups; the upper one is wide, so a busy machine
    // does not fail the test.
    EXPECT_GE(waited, milliseconds(190));
    EXPECT_LT(waited, milliseconds(2000));
  }
  const std::string nowhere =
      (std::filesystem::temp_directory_path() / "no-such-bus-here").string();
  EXPECT_EQ(askBus(nowhere, milliseconds(200)), BusAnswer::absent);
  // The zero byte is added through the count constructor, because a literal beginning with it
  // would be read as an empty string.
  EXPECT_EQ(askBus(std::string(1, '\0') + "no-such-abstract-bus-here", milliseconds(200)),
            BusAnswer::absent);
  EXPECT_EQ(askBus("", milliseconds(200)), BusAnswer::absent);
}

}  // namespace
}  // namespace native
