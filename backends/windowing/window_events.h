// Platform-free rules of a window's event handling: a bounded number of events per call with a
// look for a quit between them, and full-screen requests that coalesce.
#pragma once

namespace windowing {

// Handles at most `limit` events, one `fetch(event)` (false when none waits) and one
// `handle(event)` each, and stops early once `quitRequested()` holds, so that a flood of events
// cannot keep the program from ending or from its drawing. Returns the number handled.
template <typename Event, typename Fetch, typename Handle, typename Quit>
int handleEvents(int limit, Fetch&& fetch, Handle&& handle, Quit&& quitRequested) {
  int handled = 0;
  Event event{};
  while (handled < limit && !quitRequested() && fetch(event)) {
    handle(event);
    ++handled;
  }
  return handled;
}

// Full-screen or windowed, as asked for and as the window system was last told. Every toggle
// only flips the wish; the window is changed at most once per batch of events, to the last
// state asked for, since each change can block in the window system for tens of milliseconds.
class FullScreenWish {
 public:
  // `applied`: the state the window opened in (a window that is to go full-screen once its first
  // picture is shown opens as a borderless window of the desktop's size).
  FullScreenWish(bool wanted, bool applied) : wanted_(wanted), applied_(applied) {}

  void toggle() { wanted_ = !wanted_; }
  bool wanted() const { return wanted_; }
  bool applied() const { return applied_; }
  // True when the window must be changed to wanted().
  bool changeDue() const { return wanted_ != applied_; }
  // The window is now in `state` (the change worked), or stays as it was (it failed: the wish
  // falls back to the state the window has, so that a failing change is not tried again and
  // again).
  void changed(bool worked) {
    if (worked)
      applied_ = wanted_;
    else
      wanted_ = applied_;
  }

 private:
  bool wanted_;
  bool applied_;
};

}  // namespace windowing
