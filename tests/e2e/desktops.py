"""The real program on the desktops pupils have, each a display server of its own at 1366x768:

- X11 without a window manager (Xvfb); a kiosk with none, where another program held the focus and
  left it at None (the program takes it itself); with openbox, also as it starts for the first
  time in an account (no font cache yet), with the program started as soon as it announces itself;
  with mutter (GNOME on Xorg);
- XWayland under a Wayland compositor with no input devices (weston's headless back-end);
- SDL's native Wayland driver (weston nested on an Xvfb through its X11 back-end, which gives the
  compositor a keyboard; and mutter nested on an Xvfb).

On each: the title in full screen fills the screen's height (1024x768, centred); ten Alt+Enter
round trips, each waited for, leave the full-screen picture exactly as it was the first time, and
(where the program places its window) the window in the same place on the screen each time;
Space goes on to the first exercise and Esc ends the program with exit code 0. Under weston the
end leaves its XWayland running.

With DESKTOPS_LAUNCH_ENTRY set to a desktop entry, the program is started from it on each desktop
as a desktop menu starts it (gio launch, standard input /dev/null), instead of from a terminal.

Usage: desktops.py BINARY WORK_DIRECTORY
"""

import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

from end_to_end import (Checks, LaunchedProgram, Program, exit_description,
                        find_program_window)
from xscreen import XScreen

WIDTH, HEIGHT = 1366, 768
# Where the filled picture lies at 1366x768: the whole height, 4:3, centred.
PICTURE = (171, 0, 1024, 768)
ROUND_TRIPS = 10
CHANGE_TIMEOUT = 3.0
BROWN = bytes([0, 85, 170])  # colour 6 (the press-space prompt) as its blue, green, red bytes


STARTED = []  # the servers of the running session, each leading its own process group


def start_process(arguments, pids, log, env=None):
    process = subprocess.Popen(arguments, stdout=log, stderr=subprocess.STDOUT, env=env,
                               start_new_session=True)
    with open(pids, "a", encoding="ascii") as out:
        out.write(f"{process.pid}\n")
    STARTED.append(process)
    return process


def stop_started():
    """Ends the session's servers (their process groups, by their ids) and waits for them."""
    while STARTED:
        process = STARTED.pop()
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=3)
                break
            except subprocess.TimeoutExpired:
                continue


def start_xvfb(work, pids, name):
    """A virtual X server of 1366x768 on a free display number; (process, display)."""
    display_file = os.path.join(work, f"{name}-display")
    read, write = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten",
         "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write)
    with open(pids, "a", encoding="ascii") as out:
        out.write(f"{process.pid}\n")
    STARTED.append(process)
    with os.fdopen(read) as numbers:
        number = numbers.readline().strip()
    with open(display_file, "w", encoding="ascii") as out:
        out.write(number)
    return process, f":{number}"


def wait_until(predicate, timeout, interval=0.01):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class Output:
    """The pixels of one drawable (the root window, or the program's own window where a rootless
    X server has no root picture), read as raw bytes."""

    def __init__(self, display, window=None):
        self.x = XScreen(display)
        self.drawable = window if window is not None else self.x.root

    def raw(self):
        """(width, height, BGRX pixels) of the drawable, or None when it cannot be read now."""
        return self.x.raw(self.drawable)

    def close(self):
        self.x.close()


def shows(raw, colour):
    return raw is not None and colour in raw[2]


def lit_box(raw):
    """(left, top, right, bottom) of the pixels that are not black, or None."""
    width, height, pixels = raw
    pixels = bytearray(pixels)
    pixels[3::4] = bytes(len(pixels) // 4)  # the pad byte is no colour
    pixels = bytes(pixels)
    row_bytes = width * 4
    left, right, top, bottom = width, -1, None, None
    for y in range(height):
        row = pixels[y * row_bytes:(y + 1) * row_bytes]
        stripped = row.lstrip(b"\0")
        if not stripped:
            continue
        first = (row_bytes - len(stripped)) // 4
        last = (len(row.rstrip(b"\0")) - 1) // 4
        left, right = min(left, first), max(right, last)
        top = y if top is None else top
        bottom = y
    return None if top is None else (left, top, right, bottom)


def save_png(raw, path):
    """The raw pixels as a PNG, for a look after a failure."""
    width, height, pixels = raw
    subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-",
                    "-alpha", "off", path], input=pixels, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


class Desktop:
    """One session: the program on one display server, checked as the module says."""

    # Whether the window's place is the program's to choose (an X11 window manager honours its
    # moves; weston's XWayland places windows itself).
    window_placed_by_program = True

    def __init__(self, name, binary, work, checks):
        self.name = name
        self.binary = binary
        self.work = os.path.join(work, "".join(c if c.isalnum() else "-" for c in name))
        os.makedirs(self.work)
        self.pids = os.path.join(work, "pids")
        self.checks = checks
        self.program = None
        self.output = None

    def check(self, what, ok, detail=""):
        return self.checks.check(f"{self.name}: {what}", ok, detail)

    def keep(self, raw, what):
        if raw is None:
            return "no picture"
        safe = "".join(c if c.isalnum() else "-" for c in what)[:40]
        return save_png(raw, os.path.join(self.work, f"{safe}.png"))

    # What a session provides.
    def start_servers(self):
        raise NotImplementedError

    def start_program(self):
        raise NotImplementedError

    def key(self, name):
        raise NotImplementedError

    def after_end(self):
        pass

    def close_output(self):
        """Before the end: a display server that falls over with the program must not take
        these checks with it (Xlib ends a client whose connection breaks)."""
        if self.output is not None:
            self.output.close()
            self.output = None

    def run(self):
        try:
            if not self.start_servers():
                return
            self.start_program()
            self.scenario()
        finally:
            self.close_output()
            if self.program is not None:
                self.program.stop()
            stop_started()

    def start_from(self, display, env):
        """The program with a terminal on standard input, or, with DESKTOPS_LAUNCH_ENTRY set to a
        desktop entry, as a desktop menu starts it (gio launch, standard input /dev/null)."""
        log = os.path.join(self.work, "program.log")
        entry = os.environ.get("DESKTOPS_LAUNCH_ENTRY")
        if entry:
            return LaunchedProgram(entry, display, log, self.pids, env=env)
        return Program(self.binary, display, "terminal", log, self.pids, env=env)

    def program_window(self):
        """The program's X window on this session's X display, or None where it has none."""
        return None

    def settled_window_place(self):
        """(x, y, width, height) of the program's window on its X screen once it has stood
        still for a moment, or None where the session cannot tell."""
        window = self.program_window()
        if window is None:
            return None
        last = None
        deadline = time.monotonic() + CHANGE_TIMEOUT
        while time.monotonic() < deadline:
            place = window_place(self.x_display(), window)
            if place is not None and place == last:
                return place
            last = place
            time.sleep(0.2)
        return last

    def x_display(self):
        return self.display

    def steady_picture(self, timeout):
        """The picture once it shows the title's press-space prompt and stays the same for 0.3 s."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            raw = self.output.raw()
            if shows(raw, BROWN):
                if raw == last:
                    return raw
                last = raw
                time.sleep(0.3)
            else:
                time.sleep(0.05)
        return None

    def scenario(self):
        # The first picture in full screen, once the first switch to it is done.
        reference = self.steady_picture(10.0)
        if not self.check("the title shows in full screen", reference is not None,
                          self.keep(self.output.raw(), "no-title")):
            return
        box = lit_box(reference)
        left, top, width, height = PICTURE
        inside = box is not None and box[0] >= left and box[2] < left + width and \
            box[1] >= top and box[3] < top + height
        # The title's texts reach beyond what a 640-pixel-wide picture at x 363 could hold.
        filled = box is not None and box[0] < 363 and box[2] > 363 + 639
        self.check("the picture fills the screen's height: 1024x768 at x 171", inside and filled,
                   f"lit pixels in {box} ({self.keep(reference, 'title')})")
        places = []
        for trip in range(1, ROUND_TRIPS + 1):
            self.key("alt+Return")
            windowed = wait_until(lambda: (lambda raw: raw is not None and raw != reference)(
                self.output.raw()), CHANGE_TIMEOUT)
            if not self.check(f"Alt+Enter {2 * trip - 1}: a window", windowed,
                              self.keep(self.output.raw(), f"trip-{trip}-window")):
                return
            places.append(self.settled_window_place())
            self.key("alt+Return")
            back = wait_until(lambda: self.output.raw() == reference, CHANGE_TIMEOUT)
            if not back:
                self.check(f"Alt+Enter {2 * trip}: full screen, placed and scaled as the first",
                           False, self.keep(self.output.raw(), f"trip-{trip}-back"))
                return
        self.check(f"{ROUND_TRIPS} Alt+Enter round trips: each return to full screen shows "
                   "the picture exactly as the first", True)
        if places and places[0] is not None:
            x, y, width, height = places[0]
            on_screen = x >= 0 and y >= 0 and x + width <= WIDTH and y + height <= HEIGHT
            steady = on_screen and len(set(places)) == 1
            what = (f"the window lies on the screen at each of the {ROUND_TRIPS} trips, always "
                    "in the same place")
            detail = f"(x, y, width, height) at each trip: {places}"
            if self.window_placed_by_program:
                self.check(what, steady, detail)
            elif not steady:
                # A compositor that places X windows itself and ignores their moves.
                print(f"note: {self.name}: the compositor's placement, not the program's: {detail}",
                      flush=True)
        self.key("space")
        went_on = wait_until(lambda: (lambda raw: raw is not None and not shows(raw, BROWN))(
            self.output.raw()), CHANGE_TIMEOUT)
        self.check("Space goes on to the first exercise", went_on,
                   self.keep(self.output.raw(), "space"))
        self.close_output()
        self.key("Escape")
        code = self.program.wait_exit(5.0)
        self.check("Esc: the goodbye, then exit code 0", code == 0,
                   f"{exit_description(code)}; output: {self.program.output().strip()[:300]}")
        self.after_end()


class X11Desktop(Desktop):
    """Xvfb, with or without a window manager."""

    def __init__(self, name, binary, work, checks, window_manager=None, first_start=False):
        super().__init__(name, binary, work, checks)
        self.window_manager = window_manager
        self.first_start = first_start

    def start_servers(self):
        _, self.display = start_xvfb(self.work, self.pids, self.name)
        if self.window_manager:
            log = open(os.path.join(self.work, "wm.log"), "wb")
            env = dict(os.environ, DISPLAY=self.display)
            if self.first_start:
                # A new account's first session: no font cache of its own yet, so the window
                # manager reads every font while it starts, after it has announced itself.
                env["FONTCONFIG_FILE"] = self.fresh_font_cache()
            start_process(self.window_manager, self.pids, log, env=env)
            # The window manager announces itself on the root window once it runs.
            announced = wait_until(lambda: self.has_window_manager(), 20.0, 0.05)
            if not self.check(f"{self.window_manager[0]} runs", announced):
                return False
        self.output = Output(self.display)
        return True

    def fresh_font_cache(self):
        """A font configuration of the system's fonts with an empty cache folder."""
        config = os.path.join(self.work, "fonts.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                      f'<fontconfig><dir>/usr/share/fonts</dir>'
                      f'<cachedir>{os.path.join(self.work, "font-cache")}</cachedir></fontconfig>\n')
        return config

    def has_window_manager(self):
        found = subprocess.run(["xprop", "-root", "-display", self.display,
                                "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in found.stdout

    def start_program(self):
        self.program = self.start_from(self.display, {"SDL_AUDIODRIVER": "dummy"})
        self.program.focus()

    def program_window(self):
        if self.program.window is None:
            self.program.window = find_program_window(self.display, self.program.pid)
        return self.program.window

    def key(self, name):
        self.program.key(name)


class KioskDesktop(X11Desktop):
    """A kiosk with no window manager, where another program held the keyboard focus and has
    ended: the X server's focus is left at None, and no one but the program can take it."""

    def start_servers(self):
        if not super().start_servers():
            return False
        held = hold_focus_and_leave(self.display)
        return self.check("another program held the focus and left it at None", held is None,
                          f"the focus is on {held}")

    def start_program(self):
        # Nobody gives the program the focus: keys reach it only if it takes the focus itself.
        self.program = self.start_from(self.display, {"SDL_AUDIODRIVER": "dummy"})


class Weston(Desktop):
    """A weston compositor in a runtime folder of its own."""

    def start_weston(self, backend, host_display=None):
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        env.pop("WAYLAND_DISPLAY", None)
        if host_display:
            env["DISPLAY"] = host_display
        else:
            env.pop("DISPLAY", None)
        self.weston_log = os.path.join(self.work, "weston.log")
        self.weston = start_process(
            ["weston", f"--backend={backend}", f"--width={WIDTH}", f"--height={HEIGHT}",
             "--socket=wayland-trainer", "--xwayland", "--idle-time=0"], self.pids,
            open(self.weston_log, "wb"), env=env)
        self.xwayland_display = wait_until(self.announced_xwayland, 15.0, 0.05)
        return self.check("weston runs with XWayland", self.xwayland_display is not None,
                          self.weston_output())

    def announced_xwayland(self):
        for line in self.weston_output().splitlines():
            if "xserver listening on display" in line:
                return line.rsplit(" ", 1)[1].strip()
        return None

    def weston_output(self):
        with open(self.weston_log, encoding="utf-8", errors="replace") as log:
            return log.read()

    def client_env(self):
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-trainer",
                "SDL_AUDIODRIVER": "dummy"}


class XWaylandDesktop(Weston):
    """The program on XWayland under weston: nested on an Xvfb, whose keyboard weston passes on,
    or on weston's headless back-end, which has no input devices (the keys come through a pipe,
    so there is no Alt+Enter: the program is only started and ended)."""

    window_placed_by_program = False

    def __init__(self, name, binary, work, checks, nested):
        super().__init__(name, binary, work, checks)
        self.nested = nested

    def start_servers(self):
        if not self.nested:
            return self.start_weston("headless-backend.so")
        _, self.host = start_xvfb(self.work, self.pids, "host")
        return self.start_weston("x11-backend.so", self.host)

    def start_program(self):
        if self.nested:
            self.program = self.start_from(self.xwayland_display, self.client_env())
        else:
            self.program = Program(self.binary, self.xwayland_display, "pipe",
                                   os.path.join(self.work, "program.log"), self.pids,
                                   env=self.client_env())
        # XWayland runs rootless: the program's own window is read, not the root window.
        window = find_program_window(self.xwayland_display, self.program.pid)
        self.window = window
        self.output = Output(self.xwayland_display, int(window) if window else None)
        self.xwayland = self.xwayland_pid()

    def program_window(self):
        return self.window

    def x_display(self):
        return self.xwayland_display

    def xwayland_pid(self):
        found = subprocess.run(["pgrep", "-P", str(self.weston.pid), "Xwayland"],
                               capture_output=True, text=True)
        return found.stdout.split()[0] if found.stdout.split() else None

    def key(self, name):
        if self.nested:
            press_on(self.host, name)

    def scenario(self):
        if self.nested:
            super().scenario()
            return
        reference = self.steady_picture(10.0)
        self.check("the title shows in full screen", reference is not None,
                   self.keep(self.output.raw(), "no-title"))
        self.close_output()
        self.program.write(b"\x1b")
        code = self.program.wait_exit(5.0)
        self.check("Esc through the pipe: the goodbye, then exit code 0", code == 0,
                   f"{exit_description(code)}; output: {self.program.output().strip()[:300]}")
        self.after_end()

    def after_end(self):
        time.sleep(0.5)
        alive = self.xwayland is not None and self.xwayland_pid() == self.xwayland
        answers = subprocess.run(["xprop", "-root", "-display", self.xwayland_display],
                                 capture_output=True).returncode == 0
        crashes = [line for line in self.weston_output().splitlines()
                   if "Caught signal" in line or "Segmentation fault" in line]
        self.check("the end leaves weston's XWayland running", alive and answers and not crashes,
                   f"XWayland {self.xwayland} -> {self.xwayland_pid()}, answers {answers}; "
                   f"{'; '.join(crashes)[:200]}")


def window_place(display, window):
    """(x, y, width, height) of an X window on its screen, from xwininfo, or None."""
    found = subprocess.run(["xwininfo", "-id", str(window), "-display", display],
                           capture_output=True, text=True)
    values = {}
    for line in found.stdout.splitlines():
        name, _, value = line.strip().partition(":")
        if name in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            values[name] = int(value)
    if len(values) != 4:
        return None
    return (values["Absolute upper-left X"], values["Absolute upper-left Y"], values["Width"],
            values["Height"])


def hold_focus_and_leave(display):
    """A client that maps a window, takes the keyboard focus to revert to None, and ends, as a
    program that ran before the drill in a kiosk does; then the focus that is left, read by a
    second client: None (0) once the X server has reverted it."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_ulong, ctypes.c_ulong]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_int)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    holder = x11.XOpenDisplay(display.encode())
    window = x11.XCreateSimpleWindow(holder, x11.XDefaultRootWindow(holder), 0, 0, 200, 100, 0,
                                     0, 0)
    x11.XMapRaised(holder, window)
    x11.XSync(holder, 0)
    time.sleep(0.3)  # mapped and viewable: the focus can be set on it
    revert_to_none = 0
    x11.XSetInputFocus(holder, window, revert_to_none, 0)
    x11.XSync(holder, 0)
    x11.XCloseDisplay(holder)  # its window goes, and the focus with it
    time.sleep(0.3)
    reader = x11.XOpenDisplay(display.encode())
    focus = ctypes.c_ulong(0)
    revert = ctypes.c_int(0)
    x11.XGetInputFocus(reader, ctypes.byref(focus), ctypes.byref(revert))
    x11.XCloseDisplay(reader)
    return None if focus.value == 0 else hex(focus.value)


def press_on(display, name):
    """A real key press (XTEST) on a display."""
    subprocess.run(["xdotool", "key", "--delay", "30", name],
                   env=dict(os.environ, DISPLAY=display), check=True, timeout=10)


class WaylandDesktop(Weston):
    """SDL's native Wayland driver, under weston nested on an Xvfb (its keyboard is the Xvfb's)."""

    def start_servers(self):
        _, self.host = start_xvfb(self.work, self.pids, "host")
        if not self.start_weston("x11-backend.so", self.host):
            return False
        self.output = Output(self.host)
        return True

    def start_program(self):
        env = self.client_env()
        env["SDL_VIDEODRIVER"] = "wayland"
        self.program = self.start_from("", env)

    def key(self, name):
        press_on(self.host, name)


class MutterWaylandDesktop(Desktop):
    """SDL's native Wayland driver under mutter as a nested Wayland compositor on an Xvfb (its
    keyboard is the Xvfb's), on a session bus of its own, with no XWayland."""

    def start_servers(self):
        _, self.host = start_xvfb(self.work, self.pids, "host")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, DISPLAY=self.host,
                   MUTTER_DEBUG_DUMMY_MODE_SPECS=f"{WIDTH}x{HEIGHT}")
        env.pop("WAYLAND_DISPLAY", None)
        start_process(["dbus-run-session", "--", "mutter", "--nested", "--wayland", "--no-x11",
                       "--wayland-display=wayland-trainer"], self.pids,
                      open(os.path.join(self.work, "mutter.log"), "wb"), env=env)
        socket = os.path.join(self.runtime, "wayland-trainer")
        ready = wait_until(lambda: os.path.exists(socket), 20.0, 0.05)
        if not self.check("mutter runs as a Wayland compositor", ready):
            return False
        time.sleep(1.0)  # its first frame on the host
        self.output = Output(self.host)
        return True

    def start_program(self):
        env = {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": "wayland-trainer",
               "SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": "wayland"}
        self.program = self.start_from("", env)

    def key(self, name):
        press_on(self.host, name)


def main(binary, work):
    checks = Checks()
    for tool in ("weston", "Xwayland", "openbox", "mutter", "dbus-run-session", "xprop", "xdotool"):
        if shutil.which(tool) is None:
            checks.check(f"{tool} is installed", False)
    if checks.failed:
        return checks.summary()
    desktops = [
        X11Desktop("X11 without a window manager", binary, work, checks),
        KioskDesktop("X11 kiosk with no window manager, the focus left at None", binary, work,
                     checks),
        X11Desktop("X11 with openbox", binary, work, checks, ["openbox"]),
        # The program started as the window manager starts (a session that starts both), here
        # where the window manager is slow to get going: it can lose the first map request.
        X11Desktop("X11 with openbox on its first start", binary, work, checks, ["openbox"],
                   first_start=True),
        # GNOME on Xorg: mutter as the X11 window manager, on a session bus of its own.
        X11Desktop("X11 with mutter", binary, work, checks,
                   ["dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"]),
        XWaylandDesktop("XWayland under weston", binary, work, checks, nested=True),
        XWaylandDesktop("XWayland under weston with no input devices", binary, work, checks,
                        nested=False),
        WaylandDesktop("native Wayland under weston", binary, work, checks),
        MutterWaylandDesktop("native Wayland under mutter", binary, work, checks),
    ]
    only = os.environ.get("DESKTOPS_ONLY")  # a part of the names, to run those alone
    for desktop in desktops:
        if not only or only in desktop.name:
            desktop.run()
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
