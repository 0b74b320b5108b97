// Ends the program's sleep in SDL's event wait when news comes from outside the window: a
// termination signal, or a byte on standard input when the keys come from there. A helper thread
// watches for both and pushes one SDL event, which wakes the wait at once.
//
// The signal is seen through a handler chained after the one the program installed (it calls
// that handler first, then writes to a pipe); a signal the program ignores or leaves at its
// default is not touched.
#pragma once

#include <SDL.h>

#include <atomic>
#include <thread>

namespace sdl {

class SdlWakeup {
 public:
  // `input`: the descriptor the keys come from, or -1 when they come from the window.
  explicit SdlWakeup(int input);
  ~SdlWakeup();
  SdlWakeup(const SdlWakeup&) = delete;
  SdlWakeup& operator=(const SdlWakeup&) = delete;

  // Before a sleep: watch the input again once its last news was reported (the program has read
  // it since). Costs nothing while the input is watched or when there is none.
  void rearm();
  // The type of the events it pushes; the event pump ignores them.
  Uint32 eventType() const { return eventType_; }

 private:
  void run();
  void push();

  int input_;
  int control_[2] = {-1, -1};  // 'r': watch the input again; 'q': end
  Uint32 eventType_;
  std::atomic<bool> inputWatched_{true};
  std::thread thread_;
};

}  // namespace sdl
