// SIGINT, SIGTERM and SIGHUP as a request to end the program: the handler only notes the signal;
// the program's thread looks for it at its polls and waits and then ends the program in order.
#pragma once

namespace native {

class TerminationSignals {
 public:
  // Installs the handlers; a signal that the program inherited as ignored stays ignored.
  TerminationSignals();
  // Puts the handlers found at start back.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // True once one of the signals has arrived.
  static bool received();
};

}  // namespace native
