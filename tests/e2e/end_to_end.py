"""Shared pieces of the end-to-end checks of the real program under a virtual X server.

Sections:
  Checks      -- PASS/FAIL lines and the final count.
  Palette     -- the 16 colours as the X server shows them.
  Font        -- the program's own 8x16 glyphs, read from its build directory.
  Shots       -- screenshots of the root window (xwd), read pixel by pixel.
  Pictures    -- what a text, a drawn symbol, a box or a blank region looks like on a shot.
  Waiting     -- polling shots until the expected picture shows, with a timeout.
  Program     -- starting the program with a terminal or a pipe on standard input, keys, exit.
  Exercises   -- the 24 exercises of a training run and their right answers.

The display is 640x480, so the program's full-screen picture fills the root window at factor 1 and
screen pixel (x, y) is root pixel (x, y).
"""

import ctypes
import os
import pty
import signal
import struct
import subprocess
import sys
import tempfile
import time

# --- Checks ----------------------------------------------------------------------------------


class Checks:
    """Counts checks, prints one PASS or FAIL line each, and sums up at the end."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, name, ok, detail=""):
        if ok:
            self.passed += 1
            print(f"PASS {name}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL {name}{': ' + detail if detail else ''}", flush=True)
        return ok

    def summary(self):
        print(f"{self.passed} passed, {self.failed} failed", flush=True)
        return 0 if self.failed == 0 else 1


# --- Palette ---------------------------------------------------------------------------------

# The standard VGA 16-colour palette at 8 bits per channel (6-bit 21 = 85, 42 = 170, 63 = 255).
PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
COLOUR_OF_RGB = {rgb: number for number, rgb in enumerate(PALETTE)}

# --- Font ------------------------------------------------------------------------------------


def load_font(binary):
    """The program's 256 glyphs (16 row bytes each, bit 7 leftmost) from the font source that its
    build generated next to it; None when that file is not there."""
    path = os.path.join(os.path.dirname(os.path.abspath(binary)), "generated", "font_data.cpp")
    try:
        with open(path, encoding="utf-8") as source:
            text = source.read()
    except OSError:
        return None
    glyphs = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("{{0x") or line.startswith("{{ 0x"):
            values = line.strip("{}, ").replace("}", "").split(",")
            glyphs.append([int(value, 16) for value in values if value.strip()])
    if len(glyphs) != 256 or any(len(rows) != 16 for rows in glyphs):
        return None
    return glyphs


# --- Shots -----------------------------------------------------------------------------------


class Shot:
    """One screenshot of the root window, from xwd's output."""

    def __init__(self, data, taken):
        self.taken = taken  # time.monotonic() when the capture finished
        fields = struct.unpack(">25I", data[:100])
        header_size = fields[0]
        self.width, self.height = fields[4], fields[5]
        byte_order = fields[7]
        self.bits_per_pixel = fields[11]
        self.bytes_per_line = fields[12]
        red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
        colour_count = fields[19]
        if self.bits_per_pixel != 32 or (red_mask, green_mask, blue_mask) != (
                0xFF0000, 0xFF00, 0xFF):
            raise ValueError(f"unexpected xwd pixel format: {self.bits_per_pixel} bits, masks "
                             f"{red_mask:x} {green_mask:x} {blue_mask:x}")
        self.little_endian = byte_order == 0
        self.pixels = data[header_size + 12 * colour_count:]
        self.raw = data

    def rgb(self, x, y):
        offset = y * self.bytes_per_line + 4 * x
        b0, b1, b2, b3 = self.pixels[offset:offset + 4]
        return (b2, b1, b0) if self.little_endian else (b1, b2, b3)

    def colour(self, x, y):
        """The palette number of pixel (x, y), or -1 for a colour outside the palette."""
        return COLOUR_OF_RGB.get(self.rgb(x, y), -1)

    def save_png(self, path):
        """Writes the shot as PNG (through ImageMagick) for a look after a failure."""
        subprocess.run(["convert", "xwd:-", path], input=self.raw, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path


def take_shot(display):
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display],
                          capture_output=True, check=True).stdout
    return Shot(data, time.monotonic())


# --- Pictures --------------------------------------------------------------------------------


def cell_origin(row, column):
    """Top-left pixel of text cell (row, column), both counted from 1."""
    return 8 * (column - 1), 16 * (row - 1)


def _colours(colour):
    return set(colour) if isinstance(colour, (set, frozenset, tuple, list)) else {colour}


class Pictures:
    """Predicates on shots: each returns (ok, detail), the detail naming the first mismatch."""

    def __init__(self, font):
        self.font = font  # None: texts are checked by colour alone

    def text(self, shot, row, column, text, colour):
        """The UTF-8 `text` printed in CP866 from (row, column): every cell shows exactly its glyph,
        lit pixels in the colour (one of the colours, the same for the whole text), others 0."""
        codes = text.encode("cp866")
        allowed = _colours(colour)
        used = None
        for index, code in enumerate(codes):
            x0, y0 = cell_origin(row, column + index)
            for y in range(16):
                bits = self.font[code][y] if self.font else None
                for x in range(8):
                    seen = shot.colour(x0 + x, y0 + y)
                    if bits is None:
                        lit = seen != 0
                        if code == 32 and lit:
                            return False, f"cell ({row},{column + index}) not blank"
                    else:
                        lit = (bits >> (7 - x)) & 1
                        if not lit:
                            if seen != 0:
                                return False, (f"cell ({row},{column + index}) pixel "
                                               f"({x0 + x},{y0 + y}) is colour {seen}, not 0")
                            continue
                    if not lit:
                        continue
                    if used is None and seen in allowed:
                        used = seen
                    if seen != used:
                        return False, (f"cell ({row},{column + index}) '{text[index]}' pixel "
                                       f"({x0 + x},{y0 + y}) is colour {seen}, not "
                                       f"{sorted(allowed) if used is None else used}")
        return True, ""

    def text_colour(self, shot, row, column, text, candidates):
        """The colour, among the candidates, in which the text shows; None when it shows in none."""
        for colour in candidates:
            if self.text(shot, row, column, text, colour)[0]:
                return colour
        return None

    def symbol(self, shot, x0, y0, character, colour=14):
        """A symbol plotted with its top-left at (x0, y0): lit pixels in the colour; unlit pixels
        not in that colour (the symbol sets only its own pixels, so the rest may be anything)."""
        code = character.encode("cp866")[0]
        if not self.font:
            return self.region_has(shot, x0, y0, x0 + 7, y0 + 15, colour)
        for y in range(16):
            bits = self.font[code][y]
            for x in range(8):
                lit = (bits >> (7 - x)) & 1
                seen = shot.colour(x0 + x, y0 + y)
                if lit and seen != colour:
                    return False, (f"'{character}' at ({x0},{y0}): pixel ({x0 + x},{y0 + y}) is "
                                   f"colour {seen}, not {colour}")
                if not lit and seen == colour:
                    return False, (f"'{character}' at ({x0},{y0}): pixel ({x0 + x},{y0 + y}) "
                                   f"is lit but the glyph has no pixel there")
        return True, ""

    def pixels(self, shot, points, colour):
        """Every point has one of the colours."""
        allowed = _colours(colour)
        for x, y in points:
            seen = shot.colour(x, y)
            if seen not in allowed:
                return False, f"pixel ({x},{y}) is colour {seen}, not {sorted(allowed)}"
        return True, ""

    def box(self, shot, x1, y1, x2, y2, colour):
        """The outline of the rectangle with these corners, all in one of the colours (the same)."""
        outline = box_points(x1, y1, x2, y2)
        ok, detail = self.pixels(shot, outline, colour)
        if not ok:
            return ok, detail
        seen = {shot.colour(x, y) for x, y in outline}
        if len(seen) != 1:
            return False, f"outline ({x1},{y1})-({x2},{y2}) mixes colours {sorted(seen)}"
        return True, ""

    def blank(self, shot, x1, y1, x2, y2):
        """Every pixel of the rectangle is colour 0."""
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                seen = shot.colour(x, y)
                if seen != 0:
                    return False, f"pixel ({x},{y}) is colour {seen}, not 0"
        return True, ""

    def blank_row(self, shot, row, first_column=1, last_column=80):
        x1, y1 = cell_origin(row, first_column)
        x2, y2 = cell_origin(row, last_column)
        return self.blank(shot, x1, y1, x2 + 7, y2 + 15)

    def region_has(self, shot, x1, y1, x2, y2, colour):
        """At least one pixel of the rectangle has the colour."""
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                if shot.colour(x, y) == colour:
                    return True, ""
        return False, f"no pixel of colour {colour} in ({x1},{y1})-({x2},{y2})"

    def same(self, shot, other, x1, y1, x2, y2):
        """The rectangle looks the same on both shots."""
        for y in range(y1, y2 + 1):
            start = y * shot.bytes_per_line + 4 * x1
            end = y * shot.bytes_per_line + 4 * (x2 + 1)
            if shot.pixels[start:end] != other.pixels[start:end]:
                for x in range(x1, x2 + 1):
                    if shot.rgb(x, y) != other.rgb(x, y):
                        return False, (f"pixel ({x},{y}) changed from {other.rgb(x, y)} to "
                                       f"{shot.rgb(x, y)}")
        return True, ""


def box_points(x1, y1, x2, y2):
    points = set()
    for x in range(min(x1, x2), max(x1, x2) + 1):
        points.add((x, y1))
        points.add((x, y2))
    for y in range(min(y1, y2), max(y1, y2) + 1):
        points.add((x1, y))
        points.add((x2, y))
    return sorted(points)


def line_points(x1, y1, x2, y2):
    """A horizontal or vertical line, both ends included."""
    if y1 == y2:
        return [(x, y1) for x in range(min(x1, x2), max(x1, x2) + 1)]
    return [(x1, y) for y in range(min(y1, y2), max(y1, y2) + 1)]


# The radius-5 circle as offsets from its centre, row by row.
CIRCLE_OFFSETS = ([(dx, -5) for dx in range(-2, 3)] + [(-3, -4), (3, -4), (-4, -3), (4, -3)] +
                  [(dx, dy) for dy in range(-2, 3) for dx in (-5, 5)] +
                  [(-4, 3), (4, 3), (-3, 4), (3, 4)] + [(dx, 5) for dx in range(-2, 3)])


def all_of(*results):
    """Combines (ok, detail) results: the first failure, or success."""
    for ok, detail in results:
        if not ok:
            return False, detail
    return True, ""


# --- Waiting ---------------------------------------------------------------------------------


class Screen:
    """Shots of one display, and waits for a picture."""

    def __init__(self, display, pictures, shot_directory):
        self.display = display
        self.pictures = pictures
        self.shot_directory = shot_directory
        self.last = None
        self.saved = 0

    def shot(self):
        self.last = take_shot(self.display)
        return self.last

    def wait(self, predicate, timeout, interval=0.01):
        """Takes shots until predicate(shot) gives (True, _) or the timeout passes. Returns
        (ok, detail, shot, seconds waited)."""
        start = time.monotonic()
        while True:
            shot = self.shot()
            ok, detail = predicate(shot)
            if ok or time.monotonic() - start > timeout:
                return ok, detail, shot, shot.taken - start
            time.sleep(interval)

    def keep(self, shot, name):
        """Saves a shot as PNG in the shot directory; returns the path."""
        self.saved += 1
        safe = "".join(c if c.isalnum() else "-" for c in name)[:40]
        return shot.save_png(os.path.join(self.shot_directory, f"{self.saved:03d}-{safe}.png"))


# --- Program ---------------------------------------------------------------------------------


def find_program_window(display, pid, timeout=10.0):
    """Waits until the program has mapped a window; returns its X id or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True, env=display_env(display))
        ids = found.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.02)
    return None


def display_env(display, extra=None):
    env = dict(os.environ)
    env["DISPLAY"] = display
    if extra:
        env.update(extra)
    return env


class Program:
    """The real program on the display, its standard input a terminal or a pipe."""

    def __init__(self, binary, display, stdin_kind, log_path, pid_file=None, env=None):
        self.display = display
        self.stdin_kind = stdin_kind
        self.log = open(log_path, "wb")
        self.log_path = log_path
        self.terminal = None
        environment = display_env(display, env)
        # Standard input: a terminal, a pipe the checks write to, an empty regular file, or
        # /dev/null (what a desktop's launcher gives).
        empty = None
        if stdin_kind == "terminal":
            self.terminal, follower = pty.openpty()
            stdin = follower
        elif stdin_kind == "pipe":
            stdin = subprocess.PIPE
        elif stdin_kind == "empty":
            empty = tempfile.TemporaryFile()
            stdin = empty
        else:
            stdin = subprocess.DEVNULL
        self.started = time.monotonic()
        self.process = subprocess.Popen([binary], stdin=stdin, stdout=self.log,
                                        stderr=subprocess.STDOUT, env=environment,
                                        start_new_session=True)
        if stdin_kind == "terminal":
            os.close(follower)
        if empty is not None:
            empty.close()
        if pid_file:
            with open(pid_file, "a", encoding="ascii") as pids:
                pids.write(f"{self.process.pid}\n")
        self.window = None

    @property
    def pid(self):
        return self.process.pid

    def focus(self):
        """Finds the program's window and gives it the keyboard focus."""
        self.window = find_program_window(self.display, self.pid)
        if self.window is None:
            return False
        subprocess.run(["xdotool", "search", "--sync", "--name", ".", "windowfocus"],
                       env=display_env(self.display), timeout=10, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window],
                       env=display_env(self.display), timeout=10, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return True

    def key(self, *names):
        """Real key presses through XTEST, one after the other."""
        subprocess.run(["xdotool", "key", "--delay", "30", *names], env=display_env(self.display),
                       check=True, timeout=10)

    def write(self, data):
        """Bytes into the standard input pipe."""
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def wait_exit(self, timeout):
        """The exit code, or None when the program is still running after the timeout."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def running(self):
        return self.process.poll() is None

    def stop(self):
        """Ends the program if it still runs (SIGTERM, then SIGKILL), and closes what it used."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.terminal is not None:
            os.close(self.terminal)
            self.terminal = None
        if self.process.stdin:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        self.log.close()

    def output(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")


class Orphan:
    """A process that is not this one's child by birth but was handed to it as its subreaper:
    waited for, signalled and reaped through its process id, as subprocess.Popen would."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None
        self.stdin = None

    def poll(self):
        if self.returncode is None:
            try:
                done, status = os.waitpid(self.pid, os.WNOHANG)
            except ChildProcessError:
                return self.returncode
            if done == self.pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.01)
        return self.returncode

    def send_signal(self, sig):
        if self.poll() is None:
            os.kill(self.pid, sig)

    def kill(self):
        self.send_signal(signal.SIGKILL)


def become_subreaper():
    """Makes this process the subreaper of its descendants: a program whose launcher has exited
    is reparented here, so that its exit code can be read."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_child_subreaper = 36
    if libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class LaunchedProgram(Program):
    """The program as a desktop menu starts it: its desktop entry through `gio launch`, which
    gives it /dev/null on standard input and returns once it has started it."""

    # pylint: disable=super-init-not-called
    def __init__(self, entry, display, log_path, pid_file=None, env=None, name="logic-trainer"):
        become_subreaper()
        self.display = display
        self.stdin_kind = "launched"
        self.log = open(log_path, "wb")  # pylint: disable=consider-using-with
        self.log_path = log_path
        self.terminal = None
        self.window = None
        self.started = time.monotonic()
        launcher = subprocess.Popen(["gio", "launch", entry], stdin=subprocess.DEVNULL,
                                    stdout=self.log, stderr=subprocess.STDOUT,
                                    env=display_env(display, env), start_new_session=True)
        if pid_file:
            with open(pid_file, "a", encoding="ascii") as pids:
                pids.write(f"{launcher.pid}\n")
        launcher.wait(timeout=30)
        self.launcher_code = launcher.returncode
        pid = None
        deadline = time.monotonic() + 10.0
        while pid is None and time.monotonic() < deadline:
            pid = self.find_child(name)
            if pid is None:
                time.sleep(0.02)
        if pid is None:
            raise RuntimeError(f"gio launch {entry} (exit {launcher.returncode}) started no {name}")
        self.process = Orphan(pid)
        if pid_file:
            with open(pid_file, "a", encoding="ascii") as pids:
                pids.write(f"{pid}\n")

    @staticmethod
    def find_child(name):
        """The process id of this process's child called `name`, or None."""
        mine = os.getpid()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as stat:
                    text = stat.read()
            except OSError:
                continue
            comm = text[text.index("(") + 1:text.rindex(")")]
            parent = int(text.rsplit(")", 1)[1].split()[1])
            if parent == mine and comm == name[:15]:
                return int(entry)
        return None

    def standard_input(self):
        """Where the program's standard input leads, as the system shows it."""
        try:
            return os.readlink(f"/proc/{self.pid}/fd/0")
        except OSError as error:
            return f"unreadable ({error})"


def proc_status(pid, field):
    """A kB figure (VmHWM, VmRSS) from /proc/PID/status, or None."""
    try:
        with open(f"/proc/{pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def cpu_seconds(pid):
    """User plus system time of the whole process (all its threads) so far."""
    with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


# --- Exercises -------------------------------------------------------------------------------

# Each exercise: the elements as (kind, inversion flag) and the inputs and expected outputs.
# Kinds: 1 OR, 2 AND, 3 XOR.
EXERCISES = [
    # Stage 1: single element, no inversion.
    ([(2, 0)], [0, 1], [0]), ([(2, 0)], [1, 0], [0]), ([(1, 0)], [1, 0], [1]),
    ([(1, 0)], [1, 1], [1]), ([(3, 0)], [1, 1], [0]), ([(3, 0)], [1, 0], [1]),
    # Stage 2: single element, inverted.
    ([(1, 1)], [1, 1], [0]), ([(3, 1)], [1, 1], [1]), ([(2, 1)], [1, 1], [0]),
    ([(1, 1)], [1, 0], [0]), ([(2, 1)], [1, 0], [1]), ([(3, 1)], [0, 0], [1]),
    # Stage 3: chain of two.
    ([(1, 0), (2, 1)], [1, 0, 0], [1, 1]), ([(2, 0), (1, 1)], [1, 0, 0], [0, 1]),
    ([(3, 0), (1, 1)], [1, 1, 0], [0, 1]), ([(1, 1), (3, 0)], [1, 1, 1], [0, 1]),
    ([(2, 0), (3, 1)], [1, 1, 0], [1, 0]), ([(2, 1), (2, 1)], [0, 1, 1], [1, 0]),
    # Stage 4: tree of three.
    ([(1, 0), (2, 0), (3, 1)], [0, 1, 0, 1], [1, 0, 0]),
    ([(2, 0), (3, 0), (2, 1)], [1, 1, 1, 1], [1, 0, 1]),
    ([(3, 1), (1, 1), (2, 1)], [0, 0, 1, 1], [1, 0, 1]),
    ([(2, 0), (2, 0), (1, 1)], [0, 0, 1, 0], [0, 0, 1]),
    ([(3, 0), (1, 1), (2, 1)], [1, 1, 1, 0], [0, 0, 1]),
    ([(2, 1), (3, 0), (1, 1)], [1, 0, 1, 0], [1, 1, 0]),
]

# Element origins, input digit origins and answer cell glyph origins per layout.
LAYOUTS = {
    "single": {"elements": [(260, 160)], "inputs": [(243, 172), (243, 192)],
               "cells": [(344, 168)]},
    "chain": {"elements": [(200, 120), (299, 170)],
              "inputs": [(189, 132), (189, 152), (189, 202)],
              "cells": [(283, 129), (384, 179)]},
    "tree": {"elements": [(200, 120), (200, 221), (299, 170)],
             "inputs": [(189, 133), (189, 152), (189, 234), (189, 254)],
             "cells": [(283, 129), (283, 230), (384, 179)]},
}
KIND_LABEL = {1: "1", 2: "&", 3: "="}


class ScriptedRun:
    """What a scripted run of the real program shares: its display, its screen with the font's
    pictures, and its checks."""

    def __init__(self, binary, display, work):
        self.binary = binary
        self.display = display
        self.work = work
        font = load_font(binary)
        if font is None:
            print("note: the program's font source was not found next to it; texts are checked by "
                  "colour only", flush=True)
        self.pictures = Pictures(font)
        self.screen = Screen(display, self.pictures, work)
        self.checks = Checks()

    def expect(self, name, predicate, timeout):
        """Waits for the picture and records the check; a failure keeps the last shot. Returns
        whether it came, the last shot and how long it took."""
        ok, detail, shot, waited = self.screen.wait(predicate, timeout)
        if not ok:
            path = self.screen.keep(shot, name)
            detail = f"{detail} (after {waited:.2f} s; shot {path})"
        self.checks.check(name, ok, detail)
        return ok, shot, waited


def layout_of(exercise):
    """Layout name of exercise 1..24."""
    return "single" if exercise <= 12 else "chain" if exercise <= 18 else "tree"


def frame_box(cell):
    gx, gy = cell
    return gx - 3, gy - 1, gx + 9, gy + 15


def right_keys(exercise):
    """The outputs of exercise 1..24 as the digits a pupil types."""
    return [str(value) for value in EXERCISES[exercise - 1][2]]


# Texts of the screens: (row, column, text, colour).
TITLE_TEXTS = [
    (9, 10, "Эта программа предназначена для тренировки учащихся по теме :", 14),
    (11, 20, "Л О Г И Ч Е С К И Е  Э Л Е М Е Н Т Ы", 11),
    (17, 55, "автор", 2),
]
PRESS_SPACE_TITLE = (22, 25, "Для продолжения нажмите ПРОБЕЛ", 6)
PRESS_SPACE_EXERCISE = (26, 25, "Для продолжения нажмите ПРОБЕЛ", 6)
HEADER_TEXTS = [
    (28, 1, "Esc", 4), (28, 5, "- выход из программы", 7),
    (2, 13, "Введите выходные сигналы", 2), (2, 38, "каждого", 12),
    (2, 46, "логического элемента", 2), (3, 26, "при данных входных сигналах", 2),
]
TAB_HINT_TEXTS = [(28, 51, "Tab", 4), (28, 55, "- переход между выходами", 7)]
SUBMIT_HINT_START = (26, 20, "Нажмите ", 7)
SUBMIT_HINT_END = (26, 33, " для cдачи примера на проверку", 7)  # "cдачи" with a Latin c
ENTER_WORD = (26, 28, "Enter")
PRAISE_WORD = (24, 34, "Х О Р О Ш О", 9)
ERROR_WORD = (19, 34, "О Ш И Б К А")
WARNING = (27, 2, "Тру - тру - тру - у.. Не так быстро,залётные. Ещё не все результаты введены.",
           15)
CONTINUE_TEXTS = [
    (10, 27, "Продолжим тренировку ?", 6), (12, 33, "1. Да", 6), (13, 33, "2. Нет", 6),
    (15, 24, "нажмите соответствующую ЦИФРУ", 6),
]
GOODBYE = (12, 30, "До свидания.")
MARKS = [
    (95, '" П Я Т Ё Р К У "'), (86, '" Ч Е Т В Ё Р К У "'), (50, '" Т Р О Й К У "'),
    (20, '" Д В О Й К У "'), (1, '" Е Д И Н И Ц У "'), (0, 'звание " Т У П И Ц А "'),
]


def percent_for(errors):
    return (24 - errors) * 100 // 24


def mark_for(percent):
    for lowest, text in MARKS:
        if percent >= lowest:
            return text
    return MARKS[-1][1]


def results_texts(errors):
    """The results screen's texts for a run with `errors` wrong answers."""
    percent = percent_for(errors)
    return [
        (10, 16, f"Процент усвоенности материала =  {percent} %", 6),
        (12, 13, "На зачёте Вы заработали бы ", 6),
        (12, 40, mark_for(percent), 12),
        (22, 25, "Для продолжения нажмите ПРОБЕЛ", 6),
    ]


def exercise_picture(pictures, shot, exercise, fresh=True):
    """Exercise 1..24 as its set-up draws it: the instruction header (with the Tab hint only in
    the stages with several outputs), every element's body, leads, label and bubble, the wires,
    the input digits, and, when `fresh`, "?" in every answer cell."""
    elements, inputs, _ = EXERCISES[exercise - 1]
    layout = LAYOUTS[layout_of(exercise)]
    checks = [pictures.text(shot, *text) for text in HEADER_TEXTS]
    if exercise > 12:
        checks += [pictures.text(shot, *text) for text in TAB_HINT_TEXTS]
    else:
        checks.append(pictures.blank_row(shot, 28, 25, 80))
    for (kind, inverted), (x, y) in zip(elements, layout["elements"]):
        checks.append(pictures.box(shot, x + 30, y, x + 69, y + 59, 14))
        lead_points = (line_points(x, y + 20, x + 30, y + 20) +
                       line_points(x, y + 39, x + 30, y + 39) +
                       line_points(x + 69, y + 29, x + 99, y + 29))
        checks.append(pictures.pixels(shot, lead_points, 14))
        checks.append(pictures.symbol(shot, x + 35, y + 2, KIND_LABEL[kind]))
        if kind == 3:
            checks.append(pictures.symbol(shot, x + 43, y + 2, "1"))
        circle = [(x + 69 + dx, y + 29 + dy) for dx, dy in CIRCLE_OFFSETS]
        if inverted:
            checks.append(pictures.pixels(shot, circle, 14))
        else:
            off_the_symbol = [(px, py) for px, py in circle if px != x + 69 and py != y + 29]
            checks.append(pictures.pixels(shot, off_the_symbol, 0))
    if layout_of(exercise) == "chain":
        wires = line_points(299, 190, 299, 149) + line_points(200, 209, 299, 209)
        checks.append(pictures.pixels(shot, wires, 14))
    elif layout_of(exercise) == "tree":
        wires = line_points(299, 190, 299, 149) + line_points(299, 250, 299, 209)
        checks.append(pictures.pixels(shot, wires, 14))
    for value, (x, y) in zip(inputs, layout["inputs"]):
        checks.append(pictures.symbol(shot, x, y, str(value)))
    if fresh:
        for x, y in layout["cells"]:
            checks.append(pictures.symbol(shot, x, y, "?"))
    return all_of(*checks)


def exit_description(code):
    if code is None:
        return "still running"
    if code < 0:
        return f"killed by signal {-code}"
    return f"exit code {code}"


def fail_early(message):
    print(f"FAIL {message}", flush=True)
    sys.exit(1)
