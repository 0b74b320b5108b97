// Keys read byte by byte from a pipe, without ever waiting.
#include "backends/native/stdin_keys.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace console {

using native::StdinKeys;
namespace {

// Owns both ends of a pipe for one test. readEnd() only lends its descriptor, which is closed with
// this object, so a StdinKeys built on it must not be polled after the Pipe is gone.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
  // A test may already have closed the write end; the -1 left behind turns this second call into a
  // no-op.
  ~Pipe() {
    closeWriteEnd();
    ::close(ends_[0]);
  }
  int readEnd() const { return ends_[0]; }
  // The write end blocks when the pipe is full and nobody reads meanwhile, so the bytes must fit
  // in the pipe's buffer; the largest write here is 256 bytes.
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // With the only write end closed, a reader still gets the bytes already in the pipe and then the
  // end of file. The -1 keeps a later call from closing a number the system may have given out
  // again.
  void closeWriteEnd() {
    if (ends_[1] >= 0) ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(StdinKeysTest, BytesComeOnePerPollInOrder) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  pipe.write("ab\r");
  EXPECT_EQ(keys.poll(), KeyText("a"));
  EXPECT_EQ(keys.poll(), KeyText("b"));
  EXPECT_EQ(keys.poll(), KeyText("\r"));
  // Empty text means that no byte is there yet. It differs from std::nullopt, which means that
  // input has ended.
  EXPECT_EQ(keys.poll(), KeyText(""));
  // An empty answer must not be final: bytes that arrive after it are still delivered.
  pipe.write(" 1");
  EXPECT_EQ(keys.poll(), KeyText(" "));
  EXPECT_EQ(keys.poll(), KeyText("1"));
  EXPECT_EQ(keys.poll(), KeyText(""));
}

TEST(StdinKeysTest, AnEmptyPipeGivesEmptyTextWithoutWaiting) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  const auto start = std::chrono::steady_clock::now();
  // A hundred polls share the 500 ms bound, so even a wait of 5 ms in each poll (100 * 5 = 500)
  // would fail the test.
  for (int i = 0; i < 100; ++i) {
    const std::optional<KeyText> key = keys.poll();
    // The write end is still open, so this is not the end of input. The assertion also guards the
    // dereference below.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, "");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// A back-end that sleeps until a key may have come watches the descriptor the keys are read from;
// the keyboard names it, and names none without a key source.
TEST(StdinKeysTest, TheKeyboardNamesTheDescriptorThatWakesIt) {
  Pipe pipe;
  EXPECT_EQ(StdinKeys(pipe.readEnd()).wakeDescriptor(), pipe.readEnd());
  // The keyboard takes ownership of its key source but passes on the same descriptor number.
  EXPECT_EQ(Keyboard(std::make_unique<StdinKeys>(pipe.readEnd())).wakeDescriptor(), pipe.readEnd());
  EXPECT_EQ(Keyboard().wakeDescriptor(), -1);
}

TEST(StdinKeysTest, TheEndOfInputComesAfterTheLastByte) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  pipe.write("x");
  // Closed before the first poll, so the byte and the end of file are both pending and the byte
  // has to win.
  pipe.closeWriteEnd();
  EXPECT_EQ(keys.poll(), KeyText("x"));
  EXPECT_EQ(keys.poll(), std::nullopt);
  // The end is lasting: a further poll reports it again instead of falling back to empty text.
  EXPECT_EQ(keys.poll(), std::nullopt);
}

TEST(StdinKeysTest, AnUnusableDescriptorEndsInput) {
  EXPECT_EQ(StdinKeys(-1).poll(), std::nullopt);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::close(ends[1]);
  // Unlike -1 this number looks valid, but it was closed above and nothing has been opened since.
  EXPECT_EQ(StdinKeys(ends[0]).poll(), std::nullopt);
}

TEST(StdinKeysTest, EveryByteValuePassesThrough) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  pipe.write(all);
  for (int code = 0; code < 256; ++code) {
    // The count-and-character constructor is needed for code 0: it makes a text of one zero byte,
    // which must not be confused with the empty text for "no key yet".
    EXPECT_EQ(keys.poll(), KeyText(1, static_cast<char>(code))) << code;
  }
  EXPECT_EQ(keys.poll(), KeyText(""));
}

// Which standard input carries the keys: a stream someone prepared does, whatever leaves the
// pupil at the window does not. A desktop's launcher gives /dev/null; a terminal is the pupil's.
TEST(StdinKeysTest, KeysComeFromStreamsNotFromDevicesOrTerminals) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("stdin-kinds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  struct Kind {
    const char* name;
    bool carriesKeys;
    std::function<int()> open;  // the descriptor, or -1 when it cannot be made here
  };
  // Filled by the terminal's opener and kept open past the check, because closing the leader hangs
  // up the terminal under its follower.
  int terminalLeader = -1;
  const Kind kinds[] = {
      {"a pipe", true,
       [] {
         int ends[2];
         if (::pipe(ends) != 0) return -1;
         ::close(ends[1]);
         // The writer is gone and nothing was written, so the answer must come from the kind of
         // descriptor and not from bytes waiting in it.
         return ends[0];
       }},
      {"a FIFO", true,
       [&] {
         const std::string path = (folder / "fifo").string();
         if (::mkfifo(path.c_str(), 0600) != 0) return -1;
         // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer, and none ever
         // comes here.
         return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
       }},
      {"a socket", true,
       [] {
         int ends[2];
         if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return -1;
         ::close(ends[1]);
         return ends[0];
       }},
      {"a regular file", true,
       [&] {
         const std::string path = (folder / "keys").string();
         std::FILE* file = std::fopen(path.c_str(), "w");
         if (file == nullptr) return -1;
         std::fputs(" 1\r", file);
         std::fclose(file);
         return ::open(path.c_str(), O_RDONLY);
       }},
      {"an empty regular file", true,
       [&] { return ::open((folder / "empty").c_str(), O_RDONLY | O_CREAT, 0600); }},
      {"/dev/null", false, [] { return ::open("/dev/null", O_RDONLY); }},
      {"/dev/zero", false, [] { return ::open("/dev/zero", O_RDONLY); }},
      {"a terminal", false,
       [&] {
         int follower = -1;
         if (::openpty(&terminalLeader, &follower, nullptr, nullptr, nullptr) != 0) return -1;
         return follower;
       }},
      {"a folder", false, [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY); }},
  };
  for (const Kind& kind : kinds) {
    const int fd = kind.open();
    // An opener's -1 is a failed setup. It must stop the test here, since a false from
    // carriesKeys(-1) would look like a pass for the kinds that carry no keys.
    ASSERT_GE(fd, 0) << kind.name << " could not be made";
    EXPECT_EQ(StdinKeys::carriesKeys(fd), kind.carriesKeys) << kind.name;
    ::close(fd);
  }
  if (terminalLeader >= 0) ::close(terminalLeader);
  // A descriptor that is not open carries nothing (the program opens /dev/null there first).
  EXPECT_FALSE(StdinKeys::carriesKeys(-1));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_FALSE(StdinKeys::carriesKeys(ends[0]));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace console
