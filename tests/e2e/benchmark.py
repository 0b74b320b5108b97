"""Measures the real program under a virtual X server and prints a table against its targets.

Figures: start to title on screen; processor share while a prompt waits and while an answer entry
polls; key-to-display latency; peak memory; the sound's timing error over the title tune. The X
screen is read through Xlib (XGetImage of a few pixels, well under a millisecond per look) and keys
are sent through XTEST, both by ctypes, so the polling adds little to what is measured.

Usage: benchmark.py BINARY DISPLAY WORK_DIRECTORY
"""

import os
import platform
import signal
import statistics
import sys
import time

from end_to_end import (PALETTE, LAYOUTS, Program, cpu_seconds, load_font, proc_status)
from sound_analysis import TICK_SECONDS, analyse, read_raw
from xscreen import XScreen

STARTS = 5
KEY_PRESSES = 21
CPU_SECONDS = 5.0


def glyph_matcher(font, character, colour):
    """A predicate on the 8x16 pixels at a symbol's origin: the symbol plotted in `colour`, lit
    exactly where its glyph is (other colours, like a frame crossing the cell, are no matter)."""
    code = character.encode("cp866")[0]
    lit = PALETTE[colour]
    pattern = [[bool((font[code][y] >> (7 - x)) & 1) for x in range(8)] for y in range(16)]

    def matches(rows):
        return all((pixel == lit) == wanted for line, wanted_line in zip(rows, pattern)
                   for pixel, wanted in zip(line, wanted_line))
    return matches


class PictureView:
    """The program's 640x480 picture as it lies on a screen of any size and depth: the picture
    pixel (x, y) is the screen pixel at the centre of its block, read as the nearest palette
    colour (a 16-bit display shows 170 as 173)."""

    def __init__(self, screen, width, height):
        self.screen = screen
        self.factor = max(1, min(width // 640, height // 480))
        self.left = (width - 640 * self.factor) // 2
        self.top = (height - 480 * self.factor) // 2

    @staticmethod
    def nearest(rgb):
        if rgb in PALETTE:
            return rgb
        return min(PALETTE, key=lambda p: sum((a - b) ** 2 for a, b in zip(p, rgb)))

    def pixels(self, x, y, width, height):
        f = self.factor
        rows = self.screen.pixels(self.left + x * f, self.top + y * f, width * f, height * f, f)
        return [[self.nearest(rgb) for rgb in line] for line in rows]


def wait_pixels(screen, x, y, width, height, predicate, timeout):
    """Polls a rectangle until predicate(rows) holds; the moment it did, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        rows = screen.pixels(x, y, width, height)
        if predicate(rows):
            return time.monotonic()
    return None


def thread_seconds(pid):
    """{thread id: (name, user plus system seconds)} of every thread of the process."""
    threads = {}
    for thread in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{thread}/stat", encoding="ascii",
                      errors="replace") as stat:
                text = stat.read()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        threads[int(thread)] = (name, (int(fields[11]) + int(fields[12])) /
                                os.sysconf("SC_CLK_TCK"))
    return threads


# --- Measurements ----------------------------------------------------------------------------


class Benchmark:
    def __init__(self, binary, display, work, geometry="640x480x24"):
        self.binary = binary
        self.display = display
        self.work = work
        self.geometry = geometry
        self.font = load_font(binary)
        self.screen = XScreen(display)
        width, height, _ = (int(part) for part in geometry.split("x"))
        self.picture = PictureView(self.screen, width, height)
        self.rows = []  # (measure, value text, target text, met or None)
        self.notes = []
        self.recording = os.path.join(work, "benchmark.raw")

    def add(self, measure, value, target, met):
        self.rows.append((measure, value, target, met))

    def start(self, environment=None, log="program.log"):
        return Program(self.binary, self.display, "terminal", os.path.join(self.work, log),
                       os.path.join(self.work, "pids"), env=environment)

    @staticmethod
    def title_shown(rows):
        # Row 18, column 51: the first credit character, in colour 5, printed last before the tune.
        return any(pixel == PALETTE[5] for line in rows for pixel in line)

    def start_to_title(self):
        times = []
        for number in range(STARTS):
            program = self.start({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.devnull},
                                 f"start-{number}.log")
            seen = wait_pixels(self.picture, 400, 272, 8, 16, self.title_shown, 10.0)
            if seen is not None:
                times.append(seen - program.started)
            program.process.send_signal(signal.SIGTERM)
            program.wait_exit(3.0)
            program.stop()
            time.sleep(0.2)
        if not times:
            self.add("start to title on screen", "not seen", "< 50 ms", False)
            return
        median = statistics.median(times) * 1000
        self.add(f"start to title on screen (median of {len(times)}; max {max(times) * 1000:.0f})",
                 f"{median:.0f} ms", "< 50 ms", median < 50)

    def cpu_share(self, pid, what, seconds=CPU_SECONDS):
        """Percent of one core the whole process used over `seconds`; the share of each thread
        goes into the notes."""
        before_threads = thread_seconds(pid)
        before_cpu, before = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - before
        total = 100 * (cpu_seconds(pid) - before_cpu) / elapsed
        after_threads = thread_seconds(pid)
        # Threads of one kind (llvmpipe-0, llvmpipe-1, ...) are summed; the main thread is the
        # one whose id is the process id.
        groups = {}
        for thread, (name, used) in sorted(after_threads.items()):
            earlier = before_threads.get(thread, (name, 0.0))[1]
            kind = "main thread" if thread == pid else name.rstrip("0123456789").rstrip("-")
            count, share = groups.get(kind, (0, 0.0))
            groups[kind] = (count + 1, share + 100 * (used - earlier) / elapsed)
        shares = [f"{kind}{f' ({count} threads)' if count > 1 else ''} {share:.1f} %"
                  for kind, (count, share) in sorted(groups.items(), key=lambda item: -item[1][1])
                  if share >= 0.05]
        self.notes.append(f"CPU {what}, by thread: " + (", ".join(shares) or "none"))
        return total

    def session(self):
        """One run: the title tune recorded, the prompt's and the answer entry's processor share,
        key-to-display latency, peak memory."""
        program = self.start({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.recording},
                             "session.log")
        try:
            # The title's press-space prompt (row 22, column 25, colour 6) after the tune.
            prompt = wait_pixels(self.picture, 192, 336, 8, 16,
                                 lambda rows: any(p == PALETTE[6] for r in rows for p in r), 10.0)
            if prompt is None or not program.focus():
                self.notes.append("the title prompt or the window did not appear")
                return
            time.sleep(1.0)  # the tune's last note and gap
            share = self.cpu_share(program.pid, "while a prompt waits")
            self.add(f"CPU while a prompt waits ({CPU_SECONDS:.0f} s, all threads)",
                     f"{share:.2f} % of a core", "< 0.5 %", share < 0.5)
            self.screen.key("space")
            cell_x, cell_y = LAYOUTS["single"]["cells"][0]
            if wait_pixels(self.picture, cell_x, cell_y, 8, 16,
                           glyph_matcher(self.font, "?", 14), 5.0) is None:
                self.notes.append("exercise 1 did not appear after Space")
                return
            time.sleep(0.5)
            share = self.cpu_share(program.pid, "in an answer loop")
            self.add(f"CPU in an answer entry's loop ({CPU_SECONDS:.0f} s, all threads)",
                     f"{share:.2f} % of a core", "< 2 %", share < 2)
            self.latency(cell_x, cell_y)
            peak = proc_status(program.pid, "VmHWM")
            rss = proc_status(program.pid, "VmRSS")
            self.add("peak memory (VmHWM)", f"{peak / 1024:.1f} MB (VmRSS {rss / 1024:.1f} MB)",
                     "< 20 MB", peak < 20 * 1024)
            self.screen.key("Escape")
            code = program.wait_exit(6.0)
            if code != 0:
                self.notes.append(f"the session ended with {code}")
        finally:
            program.stop()

    def latency(self, cell_x, cell_y):
        """Digits typed into the answer cell, each timed from its XTEST press (synced with the
        server) until the cell shows it."""
        digits = {digit: glyph_matcher(self.font, digit, 14) for digit in "01"}
        # How long one look at the cell takes, which bounds the resolution.
        looks = []
        for _ in range(50):
            before = time.monotonic()
            self.picture.pixels(cell_x, cell_y, 8, 16)
            looks.append(time.monotonic() - before)
        latencies = []
        missed = 0
        for press in range(KEY_PRESSES):
            digit = "1" if press % 2 == 0 else "0"
            expected = digits[digit]
            # Spread the presses over the display's refresh phase.
            time.sleep(0.05 + (press * 0.0071) % 0.017)
            before = time.monotonic()
            self.screen.key(digit)
            shown = wait_pixels(self.picture, cell_x, cell_y, 8, 16, expected, 1.0)
            if shown is None:
                missed += 1
            else:
                latencies.append(shown - before)
        if not latencies:
            self.add("key to display", "not seen", "<= 16.7 ms", False)
            return
        median = statistics.median(latencies) * 1000
        worst = max(latencies) * 1000
        self.add(f"key to display, worst of {len(latencies)} (median {median:.1f})",
                 f"{worst:.1f} ms", "<= 16.7 ms", worst <= 16.7)
        self.notes.append(
            f"key to display: XTEST press synced with the X server, then XGetImage of the answer "
            f"cell in a loop (one look takes {statistics.median(looks) * 1000:.2f} ms) until it "
            f"shows the digit; Xvfb has no vertical refresh, the program presents at most once "
            f"per 1/60 s; min {min(latencies) * 1000:.1f} ms"
            + (f"; {missed} presses not seen within 1 s" if missed else ""))

    def sound_timing(self):
        if not os.path.exists(self.recording):
            self.add("sound timing error (title tune)", "no recording", "< 1 ms", False)
            return
        tones, _ = analyse(read_raw(self.recording), 48000)
        intended = [(1319, 79), (1397, 79), (1568, 79), (1760, 118), (1568, 79), (1760, 118)]
        gaps = [10, 10, 10, 16, 10]
        title = tones[:6]
        if len(title) < 6:
            self.add("sound timing error (title tune)", f"{len(title)} notes", "< 1 ms", False)
            return
        worst = max(abs(tone["length"] - ticks * TICK_SECONDS)
                    for tone, (_, ticks) in zip(title, intended)) * 1000
        worst_gap = max(abs(tone["gap"] - ticks * TICK_SECONDS)
                        for tone, ticks in zip(title, gaps)) * 1000
        self.add("sound timing error: max |note length - intended|, title tune", f"{worst:.3f} ms",
                 "< 1 ms", worst < 1)
        self.add("sound timing error: max |gap - intended|, title tune", f"{worst_gap:.3f} ms",
                 "< 1 ms", worst_gap < 1)

    def machine(self):
        model = "unknown"
        try:
            with open("/proc/cpuinfo", encoding="ascii", errors="replace") as info:
                for line in info:
                    if line.startswith("model name"):
                        model = line.split(":", 1)[1].strip()
                        break
        except OSError:
            pass
        return (f"machine: {os.cpu_count()} processors, {model}, {platform.system()} "
                f"{platform.release()}, Python {platform.python_version()}")

    def run(self):
        try:
            self.start_to_title()
            self.session()
            self.sound_timing()
        finally:
            self.screen.close()
        print(self.machine())
        print(f"display: Xvfb {self.geometry}")
        width = max(len(measure) for measure, _, _, _ in self.rows)
        value_width = max(len(value) for _, value, _, _ in self.rows)
        print(f"{'measure':<{width}}  {'value':<{value_width}}  {'target':<10}  result")
        for measure, value, target, met in self.rows:
            result = "meets" if met else "MISSES"
            print(f"{measure:<{width}}  {value:<{value_width}}  {target:<10}  {result}")
        for note in self.notes:
            print(f"note: {note}")
        return 0


if __name__ == "__main__":
    sys.exit(Benchmark(*sys.argv[1:5]).run())
