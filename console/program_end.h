// How the program ends. endProgram, a quit the back-end reports and the argument checks of the
// console unwind the trainer with a ProgramEnd, which the program entry (or a test) catches to
// learn the exit code.
#pragma once

#include <string>

namespace console {

struct ProgramEnd {
  int exitCode = 0;     // 0 for every ordinary end, 1 for "Illegal function call" or a lost display
  std::string message;  // written to standard error by the program entry when not empty
};

// A value out of range was passed to a console operation: the program stops with exit code 1.
// The console has already handed the display and the speaker back when this reaches the entry.
[[noreturn]] void illegalFunctionCall();

}  // namespace console
