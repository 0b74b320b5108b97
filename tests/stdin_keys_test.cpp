// Keys read byte by byte from a pipe, without ever waiting.
#include "backends/native/stdin_keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace console {

using native::StdinKeys;
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
  ~Pipe() {
    closeWriteEnd();
    ::close(ends_[0]);
  }
  int readEnd() const { return ends_[0]; }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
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
  EXPECT_EQ(keys.poll(), KeyText(""));
  pipe.write(" 1");
  EXPECT_EQ(keys.poll(), KeyText(" "));
  EXPECT_EQ(keys.poll(), KeyText("1"));
  EXPECT_EQ(keys.poll(), KeyText(""));
}

TEST(StdinKeysTest, AnEmptyPipeGivesEmptyTextWithoutWaiting) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    const std::optional<KeyText> key = keys.poll();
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
  EXPECT_EQ(Keyboard(std::make_unique<StdinKeys>(pipe.readEnd())).wakeDescriptor(), pipe.readEnd());
  EXPECT_EQ(Keyboard().wakeDescriptor(), -1);
}

TEST(StdinKeysTest, TheEndOfInputComesAfterTheLastByte) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  pipe.write("x");
  pipe.closeWriteEnd();
  EXPECT_EQ(keys.poll(), KeyText("x"));
  EXPECT_EQ(keys.poll(), std::nullopt);
  EXPECT_EQ(keys.poll(), std::nullopt);
}

TEST(StdinKeysTest, AnUnusableDescriptorEndsInput) {
  EXPECT_EQ(StdinKeys(-1).poll(), std::nullopt);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(StdinKeys(ends[0]).poll(), std::nullopt);
}

TEST(StdinKeysTest, EveryByteValuePassesThrough) {
  Pipe pipe;
  StdinKeys keys(pipe.readEnd());
  std::string all;
  for (int code = 0; code < 256; ++code) all.push_back(static_cast<char>(code));
  pipe.write(all);
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(keys.poll(), KeyText(1, static_cast<char>(code))) << code;
  }
  EXPECT_EQ(keys.poll(), KeyText(""));
}

}  // namespace
}  // namespace console
