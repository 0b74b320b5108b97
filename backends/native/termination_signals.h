// SIGINT, SIGTERM and SIGHUP as a request to end the program: the handler notes the signal and
// writes a byte into a self-pipe; the program's thread looks for the note at its polls and waits
// and then ends the program in order, and a back-end that sleeps watches the pipe to wake at once.
//
// A signal handler reaches only process-wide state, so the note and the pipe are the process's:
// one TerminationSignals at a time owns the handlers, and the note stays once a signal came.
#pragma once

namespace native {

class TerminationSignals {
 public:
  // Installs the handlers and opens the pipe. SIGINT and SIGTERM always get the handler; a
  // hang-up that the program inherited as ignored (nohup) stays ignored.
  TerminationSignals();
  // Puts the handlers found at start back and closes the pipe.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // True once one of the signals has arrived.
  static bool received();
  // The read end of the self-pipe, readable once a signal has arrived; -1 when no pipe could be
  // made (the note still works).
  int wakeDescriptor() const;
  // Reads what the signals wrote into the pipe, so that it can be watched again.
  void drainWakeups() const;
};

}  // namespace native
