// SDL's error text as one line, and a guard that keeps the libraries' own complaints off standard
// error while SDL probes its drivers (the back-end writes its one line of reason itself).
#pragma once

#include <string>

namespace console {

std::string sdlError();

// Used only where no other thread writes to standard error.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace console
