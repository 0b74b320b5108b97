// The standard descriptors and the program's one-line messages on a POSIX system.
//
// At start, before any library opens anything, standard input, output and error are made valid
// (opened on /dev/null where closed), so that no connection a library opens later can become one
// of them. Libraries' own complaints are kept off standard error while they probe devices, also
// from a helper thread, and the program's messages still get through: each is one line that
// starts with the program's name, written in one piece to the standard error found at start.
#pragma once

#include <string_view>

namespace native {

// Opens /dev/null on every one of descriptors 0, 1 and 2 that is closed, and keeps what the quiet
// guard and the messages need; call first thing in main. False when that could not be done.
bool prepareStandardStreams();

// "logic-trainer: <text>" and a line end on the standard error found at start.
void printMessage(std::string_view text);

// While one of these lives (on any thread), standard error points at /dev/null.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;
};

}  // namespace native
