// Keys from standard input when it is not a terminal: each poll takes the next byte, without
// waiting. On a pipe with no byte yet the poll gives nothing; at the end of input it says so.
#pragma once

#include <optional>

#include "console/keyboard.h"

namespace native {

using console::KeySource;
using console::KeyText;

class StdinKeys final : public KeySource {
 public:
  // True when standard input is a file or a pipe rather than a terminal.
  static bool stdinIsRedirected();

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
