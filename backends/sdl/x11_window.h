// The window's X11 side, for the changes that SDL's own calls make wait on the window system:
// SDL's switch to and from full screen waits up to 100 ms for a window manager's answer (all of
// it when the window covers the screen already, or where no window manager runs), and so do some
// of its moves and resizes. Here each change is only asked for: the requests are sent and nothing
// waits for what the window manager makes of them; the window's new size reaches SDL as an
// ordinary resize event, and the next present draws at it.
//
// Also: whether a window manager runs at all, the window's unmap before it goes where none does,
// and a lost connection to the X server, noted for the program to end by its ordinary end.
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sdl {

class X11Window {
 public:
  // The X11 side of `window`; null when the window is not on X11 (or the build has no Xlib).
  static std::unique_ptr<X11Window> of(SDL_Window* window);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  // True when a window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
  bool hasWindowManager() const;

  // Asks for the window to be mapped and raised, and does not wait for it. Asked again, it
  // reaches a window manager that lost the first request while it was starting up.
  void map();

  // Full screen over `bounds`: no frame, moved and sized over them (all a display without a
  // window manager needs), and the window manager asked for its full-screen state.
  void makeFullScreen(const SDL_Rect& bounds);
  // A framed, resizable window of width x height, at least minimum, centred in `bounds`.
  void makeWindowed(const SDL_Rect& bounds, int width, int height, int minimumWidth,
                    int minimumHeight);

  // Where no window manager runs, gives the window the keyboard focus if it is viewable (no one
  // else will: the focus a program left behind when it ended stays on no window at all). Where
  // one runs, the focus is the window manager's to give, and nothing is done.
  void takeFocus();

  // Before the window is destroyed: where no window manager runs, SDL would wait 100 ms for one
  // to take the window out of full screen; an unmapped window is destroyed at once. Where one
  // runs the unmap is needless, and it is not done (it has made XWayland itself fall over).
  void unmapWhereNoWindowManager();

  // From now on a lost connection to the X server no longer ends the process from inside Xlib.
  // On the connection of a window that has its X11 side (SDL's, from of() on) the loss is noted
  // (lostConnection()), the failing call returns, as every later call on it does at once, and an
  // event ends SDL's event wait: the program ends by its ordinary end. The loss of any other
  // connection (SDL's first one before the window exists, or its second one found lost first)
  // ends the process at once, with exit code 1 and the program's own line instead of Xlib's
  // unprefixed one, and runs nothing more.
  static void watchConnections();
  // Once the connection of a window's X11 side was lost, the line that says so.
  static std::optional<std::string> lostConnection();

  struct Handles;

 private:
  explicit X11Window(std::unique_ptr<Handles> handles);
  void askFullScreenState(bool on);
  void setFrame(bool framed);
  std::unique_ptr<Handles> handles_;
};

// The process's other descriptors whose sockets are connected to the same named address as
// `connection`'s (other connections to the same server); none when its peer has no name.
std::vector<int> descriptorsConnectedAlike(int connection);

}  // namespace sdl
