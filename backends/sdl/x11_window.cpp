#include "backends/sdl/x11_window.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/native/standard_streams.h"
#include "backends/sdl/sdl_errors.h"

#if TRAINER_WITH_XLIB
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace sdl {

using native::printMessage;

namespace {

// The address a descriptor's socket is connected to; empty when it is no connected socket.
std::string peerOf(int descriptor) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return std::string(reinterpret_cast<const char*>(&address), length);
}

}  // namespace

std::vector<int> descriptorsConnectedAlike(int connection) {
  std::vector<int> found;
  // Sockets whose peer has no name (a socket pair's) are alike in nothing.
  const std::string server = peerOf(connection);
  DIR* folder = server.size() > sizeof(sa_family_t) ? opendir("/proc/self/fd") : nullptr;
  if (folder == nullptr) return found;
  while (const dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    const int descriptor = static_cast<int>(number);
    if (descriptor != connection && descriptor != dirfd(folder) && peerOf(descriptor) == server) {
      found.push_back(descriptor);
    }
  }
  closedir(folder);
  return found;
}

#if TRAINER_WITH_XLIB

struct X11Window::Handles {
  Display* display = nullptr;  // SDL's own connection, used on the program's thread only
  Window window = 0;
  Window root = 0;
};

namespace {

// An X error caused by a request made here (the window unmapped between the check and the
// focus request) is no reason to end: the request is simply lost.
int ignoreError(Display*, XErrorEvent*) {
  return 0;
}

// The connection of the window's X11 side, whose loss the program ends by itself, its display's
// name, and whether it was lost; SDL's other connections to the same X server (one carries the
// wake-ups of SDL's own event wait), and the event that ends that wait after the loss. Xlib's
// handlers are the process's, and so are these.
std::atomic<Display*> watched{nullptr};
std::string watchedName;            // set before `watched`, read on the program's thread
std::vector<int> otherConnections;  // their descriptors, found when the watch begins
Uint32 lostEventType = static_cast<Uint32>(-1);
std::atomic<bool> lost{false};

// Xlib calls this when a call finds a connection broken, and then the connection's exit handler.
// On the watched connection the loss is noted, and its exit handler returns: the failing call
// returns, and so does every later call on that connection, at once. Any other connection's exit
// handler is Xlib's, which would end the process from inside the call with exit() and its
// handlers while the program's threads run on: the process ends at once instead, with the
// program's line.
int connectionBroken(Display* display) {
  if (display != nullptr && display == watched.load()) {
    lost.store(true);
    return 0;
  }
  printMessage(lostDisplayLine(display != nullptr ? DisplayString(display) : nullptr));
  std::fflush(nullptr);
  std::_Exit(1);
}

// The watched connection's exit handler, on the program's thread, whose call found it lost.
// SDL's event wait does not end at the loss (the connection shows nothing more to read, for
// ever): an event of the program's own ends it. An event put in during that wait sends SDL's
// wake-up through its other connection, lost too, whose loss would end the process: so from now
// on SDL's other connections write into a socket of the process's own, which takes the few
// wake-ups that come and answers nothing.
void goOnAfterLoss(Display*, void*) {
  int nowhere[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, nowhere) == 0) {
    for (const int descriptor : otherConnections) dup3(nowhere[0], descriptor, O_CLOEXEC);
    close(nowhere[0]);  // nowhere[1] stays open, so that the writes into it succeed
  }
  SDL_Event wake{};
  wake.type = lostEventType;
  SDL_PushEvent(&wake);
}

}  // namespace

std::unique_ptr<X11Window> X11Window::of(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  auto handles = std::make_unique<Handles>();
  handles->display = info.info.x11.display;
  handles->window = info.info.x11.window;
  handles->root = DefaultRootWindow(handles->display);
  XSetIOErrorExitHandler(handles->display, goOnAfterLoss, nullptr);
  const char* name = DisplayString(handles->display);
  watchedName = name != nullptr ? name : "";
  otherConnections = descriptorsConnectedAlike(ConnectionNumber(handles->display));
  if (lostEventType == static_cast<Uint32>(-1)) lostEventType = SDL_RegisterEvents(1);
  watched.store(handles->display);
  return std::unique_ptr<X11Window>(new X11Window(std::move(handles)));
}

X11Window::X11Window(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

X11Window::~X11Window() = default;

bool X11Window::hasWindowManager() const {
  Display* display = handles_->display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, handles_->root, check, 0, 1, False, XA_WINDOW,
                                        &type, &format, &count, &after, &data) == Success &&
                     type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

void X11Window::map() {
  XMapRaised(handles_->display, handles_->window);
  XFlush(handles_->display);
}

// The window manager's full-screen state, asked for as the window manager protocol has it: a
// message to the root window, which no one answers where no window manager runs.
void X11Window::askFullScreenState(bool on) {
  Display* display = handles_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = handles_->window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0;  // add or remove
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = 1;  // asked for by an application
  XSendEvent(display, handles_->root, False, SubstructureNotifyMask | SubstructureRedirectMask,
             &event);
}

// The frame, as window managers read it from the Motif hints.
void X11Window::setFrame(bool framed) {
  Display* display = handles_->display;
  const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  const long values[5] = {1L << 1, 0, framed ? 1 : 0, 0, 0};  // decorations: all or none
  XChangeProperty(display, handles_->window, hints, hints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values), 5);
}

void X11Window::makeFullScreen(const SDL_Rect& bounds) {
  Display* display = handles_->display;
  setFrame(false);
  XMoveResizeWindow(display, handles_->window, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                    static_cast<unsigned>(bounds.h));
  XRaiseWindow(display, handles_->window);
  askFullScreenState(true);
  XFlush(display);
}

void X11Window::makeWindowed(const SDL_Rect& bounds, int width, int height, int minimumWidth,
                             int minimumHeight) {
  Display* display = handles_->display;
  askFullScreenState(false);
  setFrame(true);
  // Resizable down to the minimum, with no largest size (a window opened borderless at the
  // desktop's size was given that size as its smallest and largest).
  XSizeHints* hints = XAllocSizeHints();
  if (hints != nullptr) {
    hints->flags = PMinSize | PPosition;
    hints->min_width = minimumWidth;
    hints->min_height = minimumHeight;
    XSetWMNormalHints(display, handles_->window, hints);
    XFree(hints);
  }
  XMoveResizeWindow(display, handles_->window, bounds.x + (bounds.w - width) / 2,
                    bounds.y + (bounds.h - height) / 2, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(display);
}

void X11Window::takeFocus() {
  if (hasWindowManager()) return;
  Display* display = handles_->display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, handles_->window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return;
  }
  XSync(display, False);  // errors of earlier requests go to the handler they were made under
  const XErrorHandler previous = XSetErrorHandler(ignoreError);
  XSetInputFocus(display, handles_->window, RevertToParent, CurrentTime);
  XSync(display, False);
  XSetErrorHandler(previous);
}

void X11Window::unmapWhereNoWindowManager() {
  if (hasWindowManager()) return;
  XUnmapWindow(handles_->display, handles_->window);
  XSync(handles_->display, False);
}

void X11Window::watchConnections() {
  XSetIOErrorHandler(connectionBroken);
}

std::optional<std::string> X11Window::lostConnection() {
  if (!lost.load()) return std::nullopt;
  return lostDisplayLine(watchedName.c_str());
}

#else  // no Xlib: no window is on X11

struct X11Window::Handles {};

std::unique_ptr<X11Window> X11Window::of(SDL_Window*) {
  return nullptr;
}
X11Window::X11Window(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
X11Window::~X11Window() = default;
bool X11Window::hasWindowManager() const {
  return false;
}
void X11Window::map() {}
void X11Window::askFullScreenState(bool) {}
void X11Window::setFrame(bool) {}
void X11Window::makeFullScreen(const SDL_Rect&) {}
void X11Window::makeWindowed(const SDL_Rect&, int, int, int, int) {}
void X11Window::takeFocus() {}
void X11Window::unmapWhereNoWindowManager() {}
void X11Window::watchConnections() {}
std::optional<std::string> X11Window::lostConnection() {
  return std::nullopt;
}

#endif

}  // namespace sdl
