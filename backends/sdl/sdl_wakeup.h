// Ends the program's sleep in SDL's event wait when news comes from outside the window: a
// termination signal, or a byte on standard input when the keys come from there. A helper thread
// watches the termination signals' self-pipe and the input and pushes one SDL event, which wakes
// the wait at once.
#pragma once

#include <SDL.h>

#include <atomic>
#include <thread>

#include "backends/native/termination_signals.h"

namespace sdl {

class SdlWakeup {
 public:
  // `input`: the descriptor the keys come from, or -1 when they come from the window. `signals`
  // outlives the wake-up.
  SdlWakeup(int input, const native::TerminationSignals& signals);
  ~SdlWakeup();
  SdlWakeup(const SdlWakeup&) = delete;
  SdlWakeup& operator=(const SdlWakeup&) = delete;

  // Before a sleep: watch the input again once its last news was reported (the program has read
  // it since). Costs nothing while the input is watched or when there is none.
  void rearm();

 private:
  void run();
  void push();

  int input_;
  const native::TerminationSignals& signals_;
  int control_[2] = {-1, -1};  // 'r': watch the input again; 'q': end
  Uint32 eventType_;           // of the events it pushes; the event pump ignores them
  std::atomic<bool> inputWatched_{true};
  std::thread thread_;
};

}  // namespace sdl
