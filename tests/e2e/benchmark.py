"""Measures the real program under a virtual X server and prints a table against its targets,
beside the floor: the least an SDL2 program of the same shape costs (build/sdl-floor).

Every figure comes from RUNS runs (3 unless BENCHMARK_RUNS says otherwise), each with SDL's disk
driver and with a private PulseAudio server on a null sink, and is printed as the smallest and the
largest of them. A processor share is that of all threads of the process over a window of
BENCHMARK_WINDOW seconds (10), from each thread's scheduler run time; the sound server's share is
measured over the same window.

One session of the program: start to title on screen; the title prompt's processor share (the
device closed after the title tune); two wrong keys at the prompt, whose bell is timed from the key
press to its first sample at the device, the first with the device closed, the second while it is
still open; Space, then the answer loop's share; Enter pressed on an incomplete answer several times
ahead, so that the warning tune plays back to back through a whole window (its first Enter timed to
the sound as well); keys typed into the answer cell, each timed to the display; peak memory; Esc,
and the time from the goodbye tune's return (the goodbye on screen plus the tune's designed wait)
to the process gone (its pidfd readable), with Esc timed to the goodbye tune's sound.

When the sound reaches the device: the disk driver writes each buffer into a named pipe as soon as
the program's callback has filled it, so the moment a read brings the first loud sample is the
moment it reached the device. With PulseAudio, parec records the null sink's monitor in 5 ms
fragments: a sample reaches the monitor when the sink has mixed it, so its moment is the arrival of
its fragment less the samples after it in that fragment.

The X screen is read through Xlib (XGetImage of a few pixels) and keys are sent through XTEST, both
by ctypes, so the polling adds little to what is measured.

Usage: benchmark.py BINARY DISPLAY WORK_DIRECTORY GEOMETRY
"""

import array
import os
import platform
import select
import shutil
import statistics
import subprocess
import sys
import threading
import time

from end_to_end import (PALETTE, LAYOUTS, Program, cpu_seconds, display_env, load_font,
                        proc_status)
from sound_analysis import TICK_SECONDS, analyse
from sound_devices import PrivateSoundServer, holds_open
from xscreen import XScreen

RUNS = int(os.environ.get("BENCHMARK_RUNS", "3"))
WINDOW = float(os.environ.get("BENCHMARK_WINDOW", "10"))
STARTS = 3  # quick starts per run and sound driver, besides the session's own
KEY_PRESSES = 21
FLOOR_KEY_PRESSES = 11
GOODBYE_WAIT = 1057 * TICK_SECONDS  # from the goodbye tune's start to its playTune returning
WARNING_SECONDS = 1.7  # the warning tune, a little less than its length
RATE = 48000
LOUD = 0.01  # a sample louder than this is sound; the devices' silence is exact zeros
BELL_SECONDS = 0.1
FRAGMENT_SECONDS = 0.005  # parec's fragments of the monitor


# --- The screen ------------------------------------------------------------------------------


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


def wait_until(condition, timeout, interval=0.01):
    """Seconds until the condition held, or None."""
    start = time.monotonic()
    while time.monotonic() - start < timeout:
        if condition():
            return time.monotonic() - start
        time.sleep(interval)
    return None


# --- Processor time --------------------------------------------------------------------------


def cpu_sample(pid):
    """(moment, the process's user plus system seconds, {thread id: (name, run seconds)}); the
    threads' run time is the scheduler's, in nanoseconds, not the clock ticks of /proc/PID/stat."""
    threads = {}
    try:
        entries = os.listdir(f"/proc/{pid}/task")
    except OSError:
        entries = []
    for thread in entries:
        try:
            with open(f"/proc/{pid}/task/{thread}/schedstat", encoding="ascii") as stat:
                ran = int(stat.read().split()[0]) / 1e9
            with open(f"/proc/{pid}/task/{thread}/comm", encoding="ascii",
                      errors="replace") as comm:
                name = comm.read().strip()
        except (OSError, ValueError, IndexError):
            continue
        threads[int(thread)] = (name, ran)
    try:
        total = cpu_seconds(pid)
    except OSError:
        total = 0.0
    return time.monotonic(), total, threads


def cpu_share(pid, before, after):
    """Percent of one core all threads of the process used between two samples, and the share of
    each kind of thread. A thread that ended between them (a sound device's thread) is known only
    to the process's clock ticks: what those grew beyond the living threads' run time is its."""
    elapsed = after[0] - before[0]
    living = 0.0
    groups = {}
    for thread, (name, ran) in after[2].items():
        used = ran - before[2].get(thread, (name, 0.0))[1]
        living += used
        kind = "main thread" if thread == pid else name.rstrip("0123456789").rstrip("-:")
        groups[kind] = groups.get(kind, 0.0) + used
    total = living
    if set(before[2]) - set(after[2]):
        ended = (after[1] - before[1]) - living
        if ended > 0:
            total += ended
            groups["ended threads"] = ended
    return 100 * total / elapsed, {kind: 100 * used / elapsed for kind, used in groups.items()}


def measure_cpu(pids, seconds):
    """[(share, by kind)] of each process over one window of `seconds`."""
    before = [cpu_sample(pid) for pid in pids]
    time.sleep(seconds)
    after = [cpu_sample(pid) for pid in pids]
    return [cpu_share(pid, b, a) for pid, b, a in zip(pids, before, after)]


def by_kind(groups):
    shares = [f"{kind} {share:.2f} %" for kind, share in sorted(groups.items(), key=lambda i: -i[1])
              if share >= 0.005]
    return ", ".join(shares) or "none"


# --- Sound at the device -----------------------------------------------------------------------


class TimedRecording:
    """One float channel at 48 kHz read from a descriptor by a thread of its own, each read stamped
    with the moment it arrived. `real_time` streams bring their samples as they are played (a
    fragment's first sample was played a fragment's length before it arrived); the others bring
    each device buffer at once, when it is written."""

    def __init__(self, descriptor, real_time, blocking):
        self.descriptor = descriptor
        self.real_time = real_time
        self.blocking = blocking
        self.data = bytearray()
        self.reads = []  # (arrival, bytes received so far)
        self.lock = threading.Lock()
        self.stopping = False
        self.thread = threading.Thread(target=self.copy, daemon=True)
        self.thread.start()

    def copy(self):
        while not self.stopping:
            if not self.blocking:
                ready, _, _ = select.select([self.descriptor], [], [], 0.05)
                if not ready:
                    continue
            try:
                chunk = os.read(self.descriptor, 1 << 16)
            except BlockingIOError:
                continue
            except OSError:
                return
            if not chunk:
                return
            arrival = time.monotonic()
            with self.lock:
                self.data += chunk
                self.reads.append((arrival, len(self.data)))

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=1.0)

    def samples(self, first_byte=0, end_byte=None):
        with self.lock:
            end = len(self.data) if end_byte is None else end_byte
            end -= (end - first_byte) % 4
            values = array.array("f", bytes(self.data[first_byte:end]))
        if sys.byteorder == "big":
            values.byteswap()
        return values

    def flowing(self):
        with self.lock:
            return bool(self.reads) and time.monotonic() - self.reads[-1][0] < 0.1

    def onset_after(self, moment):
        """The moment the first loud sample that arrived after `moment` reached the device, or
        None."""
        with self.lock:
            reads = list(self.reads)
        start_byte = 0
        for index, (arrival, end) in enumerate(reads):
            if arrival >= moment:
                start_byte = reads[index - 1][1] if index > 0 else 0
                break
        else:
            return None
        start_byte -= start_byte % 4
        values = self.samples(start_byte)
        for offset, value in enumerate(values):
            if abs(value) > LOUD:
                break
        else:
            return None
        byte = start_byte + 4 * offset
        for arrival, end in reads:
            if end > byte:
                if self.real_time:  # a burst after a stall is late: no more than a fragment back
                    return arrival - min((end - byte) / 4 / RATE, FRAGMENT_SECONDS)
                return arrival
        return None

    def wait_onset(self, moment, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.onset_after(moment)
            if found is not None:
                return found
            time.sleep(0.02)
        return None

    def silent_for(self, seconds):
        """True when nothing loud arrived over the last `seconds`."""
        now = time.monotonic()
        with self.lock:
            reads = list(self.reads)
        first = next((end for arrival, end in reversed(reads) if arrival < now - seconds), 0)
        first -= first % 4
        return all(abs(value) <= LOUD for value in self.samples(first))


class DiskDriver:
    """SDL's disk driver writing into a named pipe, read as it comes."""

    name = "disk"
    label = "disk driver"
    server = None

    def __init__(self, work, tag):
        self.fifo = os.path.join(work, f"disk-{tag}.pipe")
        os.mkfifo(self.fifo)
        # Open for reading and writing: no end is ever seen, and a writer's open never waits.
        self.descriptor = os.open(self.fifo, os.O_RDWR | os.O_NONBLOCK)
        self.recording = TimedRecording(self.descriptor, real_time=False, blocking=False)
        self.env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.fifo}
        self.ready = True

    def device_open(self, pid):
        return holds_open(pid, self.fifo)

    def listen(self):
        return True

    def quiet(self):
        pass

    def stop(self):
        self.recording.stop()
        os.close(self.descriptor)


class PulseDriver:
    """A private PulseAudio server with a null sink, whose monitor parec records."""

    name = "pulse"
    label = "PulseAudio"

    def __init__(self, work, tag):
        self.server = PrivateSoundServer(work, f"pulse-{tag}")
        self.env = self.server.client_env()
        self.control = dict(os.environ, PULSE_SERVER=self.env["PULSE_SERVER"])
        self.recorder = None
        self.recording = None
        self.ready = self.server.ready

    def listen(self):
        """Starts recording the null sink's monitor; False when no sample came within 5 s. While
        it records, the server works for the recorder too: no share of the server is measured
        then."""
        self.quiet()
        self.recorder = subprocess.Popen(
            ["parec", "--raw", "--format=float32le", "--rate=48000", "--channels=1",
             f"--latency-msec={FRAGMENT_SECONDS * 1000:.0f}", "--device=null.monitor"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.control)
        self.recording = TimedRecording(self.recorder.stdout.fileno(), real_time=True,
                                        blocking=True)
        # The null sink stalls a new stream, the recorder's too.
        return wait_until(self.recording.flowing, 5.0) is not None

    def quiet(self):
        if self.recorder is None:
            return
        self.recorder.terminate()
        try:
            self.recorder.wait(timeout=3)
        except subprocess.TimeoutExpired:
            self.recorder.kill()
            self.recorder.wait()
        self.recording.stop()
        self.recorder.stdout.close()
        self.recorder = None

    def streams(self):
        listed = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True,
                                text=True, env=self.control, check=False)
        return len(listed.stdout.splitlines()) if listed.returncode == 0 else -1

    def device_open(self, _pid):
        return self.streams() > 0

    def stop(self):
        self.quiet()
        self.server.stop()


# --- The table ----------------------------------------------------------------------------------

# (key, figure, target, the largest value that meets it or None, unit, decimals, floor key)
ROWS = [
    ("prompt", "CPU at a waiting prompt", "< 0.5 %", 0.5, "%", 2, "floor window"),
    ("prompt server", "  the sound server meanwhile (drill silent)", "< 0.5 %", 0.5, "%", 2,
     "floor server idle"),
    ("answer", "CPU in an answer loop", "< 2 %", 2, "%", 2, None),
    ("tune", "CPU while a tune plays (warning tune back to back)", "< 2 %", 2, "%", 2,
     "floor silence"),
    ("tune server", "  the sound server meanwhile", "(report)", None, "%", 2,
     "floor silence server"),
    ("start", "start -> title on screen", "< 50 ms", 50, "ms", 0, "floor start"),
    ("gone", "goodbye tune's return -> process gone", "< 50 ms", 50, "ms", 0, None),
    ("key", "key -> display, worst of a run", "<= 16.7 ms", 16.7, "ms", 1, "floor key"),
    ("key median", "  median", "", None, "ms", 1, "floor key median"),
    ("bell closed", "call -> sound at the device: bell, device closed", "< 30 ms", 30, "ms", 0,
     "floor open on key"),
    ("bell open", "call -> sound at the device: bell, device open", "< 30 ms", 30, "ms", 0,
     "floor playing"),
    ("tune closed", "call -> sound at the device: tune, device closed", "< 30 ms", 30, "ms", 0,
     None),
    ("memory", "peak memory (VmHWM)", "< 20 MB", 20, "MB", 1, "floor memory"),
    ("timing", "title tune: worst |note length - intended|", "< 1 ms", 1, "ms", 3, None),
    ("timing gaps", "title tune: worst |gap - intended|", "< 1 ms", 1, "ms", 3, None),
]


def span(values, decimals, unit):
    if not values:
        return "-"
    low, high = f"{min(values):.{decimals}f}", f"{max(values):.{decimals}f}"
    text = low if low == high else f"{low}-{high}"
    return f"{text} {unit}"


class Benchmark:
    def __init__(self, binary, display, work, geometry="640x480x24"):
        self.binary = binary
        self.floor = os.path.join(os.path.dirname(binary), "sdl-floor")
        self.display = display
        self.work = work
        self.geometry = geometry
        self.font = load_font(binary)
        self.screen = XScreen(display)
        self.width, self.height, _ = (int(part) for part in geometry.split("x"))
        self.picture = PictureView(self.screen, self.width, self.height)
        self.figures = {}  # (column, key) -> [values]
        self.notes = []
        self.started = 0

    def record(self, column, key, value):
        self.figures.setdefault((column, key), []).append(value)

    def note(self, text):
        if text not in self.notes:
            self.notes.append(text)

    def start(self, binary, environment, log):
        self.started += 1
        return Program(binary, self.display, "terminal",
                       os.path.join(self.work, f"{self.started:03d}-{log}"),
                       os.path.join(self.work, "pids"), env=environment)

    def press(self, key):
        moment = time.monotonic()
        self.screen.key(key)
        return moment

    # --- The program ---------------------------------------------------------------------------

    @staticmethod
    def title_shown(rows):
        # Row 18, column 51: the first credit character, in colour 5, printed last before the tune.
        return any(pixel == PALETTE[5] for line in rows for pixel in line)

    def wait_title(self, program):
        seen = wait_pixels(self.picture, 400, 272, 8, 16, self.title_shown, 10.0)
        return None if seen is None else (seen - program.started) * 1000

    def quick_starts(self, driver):
        for number in range(STARTS):
            program = self.start(self.binary, driver.env, f"start-{driver.name}-{number}.log")
            try:
                shown = self.wait_title(program)
                if shown is None:
                    self.note(f"{driver.label}: a start showed no title within 10 s")
                else:
                    self.record(driver.name, "start", shown)
            finally:
                program.stop()
            time.sleep(0.2)

    def prompt_shown(self):
        # The title's press-space prompt (row 22, column 25, colour 6) after the tune.
        return wait_pixels(self.picture, 192, 336, 8, 16,
                           lambda rows: any(p == PALETTE[6] for r in rows for p in r), 10.0)

    def window_shares(self, column, key, program, driver, what, first_run):
        pids = [program.pid] + ([driver.server.process.pid] if driver.server else [])
        shares = measure_cpu(pids, WINDOW)
        self.record(column, key, shares[0][0])
        if driver.server:
            self.record(column, key + " server", shares[1][0])
        if first_run:
            self.note(f"{driver.label}: CPU {what}, by thread: {by_kind(shares[0][1])}")

    def session(self, driver, run):
        """One session of the program with one sound driver."""
        column = driver.name
        first_run = run == 0
        session_start = len(driver.recording.data) if driver.recording else 0
        program = self.start(self.binary, driver.env, f"session-{driver.name}.log")
        pidfd = os.pidfd_open(program.pid)
        try:
            shown = self.wait_title(program)
            if shown is not None:
                self.record(column, "start", shown)
            if self.prompt_shown() is None or not program.focus():
                self.note(f"{driver.label}: the title prompt or the window did not appear")
                return
            # The title tune ends, and the device closes after its silence.
            wait_until(lambda: driver.device_open(program.pid), 3.0, 0.02)
            closed = wait_until(lambda: not driver.device_open(program.pid), 8.0, 0.02)
            if closed is None:
                self.note(f"{driver.label}: the device stayed open after the title tune")
            self.window_shares(column, "prompt", program, driver, "at the title prompt",
                               first_run)
            if driver.listen():
                self.bells(driver, program, column)
            else:
                self.note(f"{driver.label}: the recorder of the monitor did not start")
            driver.quiet()
            self.screen.key("space")
            cell_x, cell_y = LAYOUTS["single"]["cells"][0]
            if wait_pixels(self.picture, cell_x, cell_y, 8, 16,
                           glyph_matcher(self.font, "?", 14), 5.0) is None:
                self.note(f"{driver.label}: exercise 1 did not appear after Space")
                return
            time.sleep(0.3)
            if wait_until(lambda: not driver.device_open(program.pid), 5.0, 0.02) is None:
                self.note(f"{driver.label}: the device stayed open after the bells")
            self.window_shares(column, "answer", program, driver, "in an answer loop", first_run)
            self.warnings(driver, program, column, first_run)
            self.latency(column, cell_x, cell_y)
            peak = proc_status(program.pid, "VmHWM")
            if peak is not None:
                self.record(column, "memory", peak / 1024)
            if not driver.listen():
                self.note(f"{driver.label}: the recorder of the monitor did not start")
            self.goodbye(driver, program, column, pidfd)
            driver.quiet()
            if driver.name == "disk" and first_run:
                self.sound_timing(driver.recording, session_start)
        finally:
            os.close(pidfd)
            program.stop()

    def bells(self, driver, program, column):
        """Two wrong keys at the prompt: the bell with the device closed, then again while it is
        still open (a gap shorter than the program's close delay after the first bell ended)."""
        recording = driver.recording
        pressed = self.press("x")
        onset = recording.wait_onset(pressed, 4.0)
        if onset is None:
            self.note(f"{driver.label}: the bell with the device closed was not heard")
            return
        self.record(column, "bell closed", (onset - pressed) * 1000)
        time.sleep(max(0.0, onset + BELL_SECONDS + 0.15 - time.monotonic()))
        if not driver.device_open(program.pid):
            self.note(f"{driver.label}: the device had closed before the second bell")
            return
        pressed = self.press("x")
        onset = recording.wait_onset(pressed, 4.0)
        if onset is None:
            self.note(f"{driver.label}: the bell with the device open was not heard")
            return
        self.record(column, "bell open", (onset - pressed) * 1000)
        time.sleep(0.3)

    def warnings(self, driver, program, column, first_run):
        """Enter on an incomplete answer, pressed ahead often enough for the warning tune to play
        back to back through one window."""
        presses = int((WINDOW + 0.3) / WARNING_SECONDS) + 1
        pressed = self.press("Return")
        for _ in range(presses - 1):
            self.screen.key("Return")
        time.sleep(0.3)
        self.window_shares(column, "tune", program, driver, "while the warning tune plays",
                           first_run)
        # With PulseAudio no recorder runs here (the server's share would include its work).
        if driver.server is None:
            onset = driver.recording.onset_after(pressed)
            if onset is None:
                self.note(f"{driver.label}: the warning tune was not heard")
            else:
                self.record(column, "tune closed", (onset - pressed) * 1000)
        time.sleep(max(0.0, pressed + presses * WARNING_SECONDS - time.monotonic()))
        # The last warning's end: the device closes after its silence.
        wait_until(lambda: not driver.device_open(program.pid), 8.0, 0.05)

    def latency(self, column, cell_x, cell_y):
        """Digits typed into the answer cell, each timed from its XTEST press (synced with the
        server) until the cell shows it."""
        digits = {digit: glyph_matcher(self.font, digit, 14) for digit in "01"}
        latencies = []
        for press in range(KEY_PRESSES):
            digit = "1" if press % 2 == 0 else "0"
            time.sleep(0.05 + (press * 0.0071) % 0.017)  # spread over the refresh phase
            before = self.press(digit)
            shown = wait_pixels(self.picture, cell_x, cell_y, 8, 16, digits[digit], 1.0)
            if shown is not None:
                latencies.append((shown - before) * 1000)
        if len(latencies) < KEY_PRESSES:
            self.note(f"{column}: {KEY_PRESSES - len(latencies)} digits not seen within 1 s")
        if latencies:
            self.record(column, "key", max(latencies))
            self.record(column, "key median", statistics.median(latencies))

    def goodbye(self, driver, program, column, pidfd):
        """Esc: the goodbye's sound timed from the key, and the time from the goodbye tune's
        return (the goodbye on screen plus the tune's wait) to the process gone."""
        pressed = self.press("Escape")
        # Row 12, column 30: "Д" of the goodbye, in the colour the screen before it left.
        code = "Д".encode("cp866")[0]
        pattern = [[bool((self.font[code][y] >> (7 - x)) & 1) for x in range(8)]
                   for y in range(16)]

        def goodbye_shown(rows):
            lit = {pixel for line, wanted in zip(rows, pattern)
                   for pixel, on in zip(line, wanted) if on}
            unlit = {pixel for line, wanted in zip(rows, pattern)
                     for pixel, on in zip(line, wanted) if not on}
            return len(lit) == 1 and PALETTE[0] not in lit and unlit == {PALETTE[0]}
        shown = wait_pixels(self.picture, 232, 176, 8, 16, goodbye_shown, 5.0)
        if shown is None:
            self.note(f"{driver.label}: the goodbye did not appear")
            return
        ready, _, _ = select.select([pidfd], [], [], 6.0)  # readable once the process has ended
        gone = time.monotonic()
        code = program.wait_exit(3.0)
        if not ready or code != 0:
            self.note(f"{driver.label}: the session ended with {code}")
            return
        self.record(column, "gone", (gone - shown - GOODBYE_WAIT) * 1000)
        onset = driver.recording.wait_onset(pressed, 1.0)
        if onset is not None:
            self.record(column, "tune closed", (onset - pressed) * 1000)

    def sound_timing(self, recording, first_byte):
        tones, _ = analyse(recording.samples(first_byte, first_byte + 4 * RATE * 3), RATE)
        intended = [(1319, 79), (1397, 79), (1568, 79), (1760, 118), (1568, 79), (1760, 118)]
        gaps = [10, 10, 10, 16, 10]
        title = tones[:6]
        if len(title) < 6:
            self.note(f"the title tune's recording held {len(title)} notes")
            return
        self.record("disk", "timing", max(abs(tone["length"] - ticks * TICK_SECONDS)
                                          for tone, (_, ticks) in zip(title, intended)) * 1000)
        self.record("disk", "timing gaps", max(abs(tone["gap"] - ticks * TICK_SECONDS)
                                               for tone, ticks in zip(title, gaps)) * 1000)

    # --- The floor -----------------------------------------------------------------------------

    def centre(self):
        return self.screen.pixels(self.width // 2, self.height // 2, 1, 1)[0][0]

    def start_floor(self, environment, log, mode=None):
        self.started += 1
        arguments = [self.floor] + ([mode] if mode else [])
        program = FloorProgram(arguments, self.display, environment,
                               os.path.join(self.work, f"{self.started:03d}-{log}"),
                               os.path.join(self.work, "pids"))
        shown = wait_pixels(self.screen, self.width // 2, self.height // 2, 1, 1,
                            lambda rows: PictureView.nearest(rows[0][0]) == PALETTE[5], 10.0)
        return program, None if shown is None else (shown - program.started) * 1000

    def floor_keys(self, program, column):
        latencies = []
        colour = PALETTE[5]
        for press in range(FLOOR_KEY_PRESSES):
            colour = PALETTE[1] if colour == PALETTE[5] else PALETTE[5]
            time.sleep(0.05 + (press * 0.0071) % 0.017)
            before = self.press("1")
            wanted = colour
            shown = wait_pixels(self.screen, self.width // 2, self.height // 2, 1, 1,
                                lambda rows: PictureView.nearest(rows[0][0]) == wanted, 1.0)
            if shown is not None:
                latencies.append((shown - before) * 1000)
        if latencies:
            self.record(column, "floor key", max(latencies))
            self.record(column, "floor key median", statistics.median(latencies))

    def floor_session(self, disk, pulse, run):
        """The window alone (its start, waiting share, key to display, memory), then for each
        driver a device playing silence (share, memory, key to sound) and one opened at a key."""
        first_run = run == 0
        program, shown = self.start_floor({}, "floor.log")
        try:
            if not program.focus():
                self.note("the floor's window did not appear")
                return
            time.sleep(0.3)
            pids = [program.pid] + ([pulse.server.process.pid] if pulse else [])
            shares = measure_cpu(pids, WINDOW)
            before = {key: len(values) for key, values in self.figures.items()}
            if pulse:
                self.record("pulse", "floor server idle", shares[1][0])
            self.record("disk", "floor window", shares[0][0])
            if shown is not None:
                self.record("disk", "floor start", shown)
            self.floor_keys(program, "disk")
            # The window alone uses no sound driver: its figures stand in both columns.
            for (column, key), values in list(self.figures.items()):
                if column == "disk" and key.startswith("floor") and len(values) > before.get(
                        (column, key), 0):
                    self.record("pulse", key, values[-1])
        finally:
            program.stop()
        for column in ("disk", "pulse"):
            driver = disk if column == "disk" else pulse
            if driver is None:
                continue
            program, _ = self.start_floor(driver.env, f"floor-silence-{column}.log", "--silence")
            try:
                if not program.focus():
                    continue
                wait_until(lambda: driver.device_open(program.pid), 5.0, 0.02)
                time.sleep(0.3)
                pids = [program.pid] + ([driver.server.process.pid] if driver.server else [])
                shares = measure_cpu(pids, WINDOW)
                self.record(column, "floor silence", shares[0][0])
                if driver.server:
                    self.record(column, "floor silence server", shares[1][0])
                if first_run:
                    self.note(f"floor, {driver.label}: CPU of a device playing silence, by "
                              f"thread: {by_kind(shares[0][1])}")
                peak = proc_status(program.pid, "VmHWM")
                if peak is not None:
                    self.record(column, "floor memory", peak / 1024)
                if driver.listen():
                    pressed = self.press("1")
                    onset = driver.recording.wait_onset(pressed, 4.0)
                    if onset is not None:
                        self.record(column, "floor playing", (onset - pressed) * 1000)
            finally:
                program.stop()
                driver.quiet()
            program, _ = self.start_floor(driver.env, f"floor-key-{column}.log", "--open-on-key")
            try:
                if not program.focus():
                    continue
                time.sleep(0.3)
                if driver.listen():
                    pressed = self.press("1")
                    onset = driver.recording.wait_onset(pressed, 4.0)
                    if onset is not None:
                        self.record(column, "floor open on key", (onset - pressed) * 1000)
            finally:
                program.stop()
                driver.quiet()

    # --- The whole -----------------------------------------------------------------------------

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
        with_pulse = shutil.which("pulseaudio") is not None and shutil.which("parec") is not None
        if not with_pulse:
            self.note("pulseaudio or parec not installed: no figures with a sound server")
        if not os.access(self.floor, os.X_OK):
            self.note(f"{self.floor} not built: no floor figures")
        try:
            for run in range(RUNS):
                disk = DiskDriver(self.work, run)
                pulse = PulseDriver(self.work, run) if with_pulse else None
                if pulse is not None and not pulse.ready:
                    self.note("the private PulseAudio server or its recorder did not start")
                    pulse.stop()
                    pulse = None
                try:
                    for driver in (disk, pulse):
                        if driver is not None:
                            self.quick_starts(driver)
                            self.session(driver, run)
                    if os.access(self.floor, os.X_OK):
                        self.floor_session(disk, pulse, run)
                finally:
                    disk.stop()
                    if pulse is not None:
                        pulse.stop()
        finally:
            self.screen.close()
        self.print_table()
        return 0

    def print_table(self):
        print(self.machine())
        print(f"display: Xvfb {self.geometry}; {RUNS} runs, each figure as min-max; CPU windows "
              f"of {WINDOW:.0f} s over all threads")
        header = ("figure", "target", "disk driver", "PulseAudio", "floor: disk / PulseAudio",
                  "result")
        lines = []
        # Start and memory have targets up to 1920x1080; on a larger display they are reported.
        large = self.width * self.height > 1920 * 1080
        for key, figure, target, limit, unit, decimals, floor_key in ROWS:
            if large and key in ("start", "memory"):
                target, limit = "(report)", None
            cells = []
            values = []
            for column in ("disk", "pulse"):
                found = self.figures.get((column, key), [])
                values += found
                cells.append(span(found, decimals, unit))
            if floor_key:
                floor = [span(self.figures.get((column, floor_key), []), decimals, "").strip()
                         for column in ("disk", "pulse")]
                floor_cell = floor[0] if floor[0] == floor[1] else " / ".join(floor)
                floor_cell = f"{floor_cell} {unit}"
            else:
                floor_cell = ""
            if limit is None or not values:
                result = "" if limit is None else "NOT MEASURED"
            else:
                strict = target.startswith("< ")
                met = max(values) < limit if strict else max(values) <= limit
                result = "meets" if met else "MISSES"
            lines.append((figure, target, cells[0], cells[1], floor_cell, result))
        widths = [max(len(line[i]) for line in lines + [header]) for i in range(len(header))]
        for line in [header] + lines:
            print("  ".join(cell.ljust(width) for cell, width in zip(line, widths)).rstrip())
        for note in self.notes:
            print(f"note: {note}")


class FloorProgram(Program):
    """The floor program with its mode argument, on the display like the program (Program starts
    a binary without arguments)."""

    # pylint: disable=super-init-not-called
    def __init__(self, arguments, display, environment, log_path, pid_file):
        self.display = display
        self.stdin_kind = "null"
        self.log = open(log_path, "wb")  # pylint: disable=consider-using-with
        self.log_path = log_path
        self.terminal = None
        self.window = None
        self.started = time.monotonic()
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT,
                                        env=display_env(display, environment),
                                        start_new_session=True)
        with open(pid_file, "a", encoding="ascii") as pids:
            pids.write(f"{self.process.pid}\n")


if __name__ == "__main__":
    sys.exit(Benchmark(*sys.argv[1:5]).run())
