// Keys from standard input when it is a stream of bytes (a pipe, a FIFO, a socket or a regular
// file): each poll takes the next byte, without waiting. On a pipe with no byte yet the poll gives
// nothing; at the end of input it says so.
#pragma once

#include <optional>

#include "console/keyboard.h"

namespace native {

using console::KeySource;
using console::KeyText;

class StdinKeys final : public KeySource {
 public:
  // True when `fd` is a pipe, a FIFO, a socket or a regular file: a stream of keys that someone
  // prepared. A terminal, and any other character device (/dev/null, which a desktop's launcher
  // gives), leaves the keys to the window; so does a descriptor that is not open.
  static bool carriesKeys(int fd = 0);

  explicit StdinKeys(int fd = 0);
  // The next byte as a one-character key text; empty text when none has arrived yet; nullopt at
  // the end of input (or on a read error).
  std::optional<KeyText> poll() override;
  // The descriptor the keys are read from: it turns readable when one comes.
  int wakeDescriptor() const override { return fd_; }

 private:
  int fd_;
};

}  // namespace native
