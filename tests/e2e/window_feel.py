"""How the real window feels, on a virtual X server: the answer loop's flicker as the eye sees it,
and a storm of full-screen toggles that neither piles up nor keeps the program from ending.

Checks:
- an incomplete answer: over one second, sampled straight from the screen, the active frame
  shows blue and light red, each at least a third of the time, and no Enter word;
- a complete answer: the frame and the Enter word each show both colours, each at least a third
  of the time;
- 2000 Alt+Enter presses in a burst, then SIGTERM: the program is gone within 1 s, exit code 0,
  and its memory did not grow with the storm.

Usage: window_feel.py BINARY DISPLAY WORK_DIRECTORY
"""

import os
import re
import signal
import sys
import time

from end_to_end import (ENTER_WORD, LAYOUTS, PALETTE, PRESS_SPACE_TITLE, Program, ScriptedRun,
                        cell_origin, cpu_seconds, exercise_picture, exit_description, frame_box,
                        proc_status)
from xscreen import XScreen

SAMPLE_SECONDS = 1.0
STORM_PRESSES = 2000
STORMS = 5
# A frame of the program's own code in a leak report's stack, symbolized or not.
OWN_FRAME = re.compile(r"\bin (?:(?:app|console|native|sdl|trainer|windowing)::|main\b)|"
                       r"logic-trainer\+0x")


class WindowFeel(ScriptedRun):
    def __init__(self, binary, display, work):
        super().__init__(binary, display, work)
        self.x = XScreen(display)
        self.program = None

    def lit_pixel(self, row, column, character):
        """Screen coordinates of the first lit pixel of a character printed at (row, column)."""
        glyph = self.pictures.font[character.encode("cp866")[0]]
        x0, y0 = cell_origin(row, column)
        for y in range(16):
            for x in range(8):
                if (glyph[y] >> (7 - x)) & 1:
                    return x0 + x, y0 + y
        raise ValueError(character)

    def sample(self, points):
        """Each point's colour share over SAMPLE_SECONDS, read from the screen as fast as it goes:
        {point: {colour: share}}, and the number of samples."""
        counts = {point: {} for point in points}
        samples = 0
        end = time.monotonic() + SAMPLE_SECONDS
        while time.monotonic() < end:
            for point in points:
                rgb = self.x.pixels(point[0], point[1], 1, 1)[0][0]
                colour = PALETTE.index(rgb) if rgb in PALETTE else -1
                counts[point][colour] = counts[point].get(colour, 0) + 1
            samples += 1
        return {point: {colour: n / samples for colour, n in seen.items()}
                for point, seen in counts.items()}, samples

    def both_colours(self, name, shares, samples):
        blue, red = shares.get(1, 0.0), shares.get(12, 0.0)
        self.checks.check(f"{name} shows blue and light red, each at least a third of the time",
                          blue >= 1 / 3 and red >= 1 / 3,
                          f"blue {blue:.2f}, light red {red:.2f} of {samples} samples "
                          f"(all: {shares})")

    def flicker(self):
        self.program = Program(self.binary, self.display, "terminal",
                               os.path.join(self.work, "program.log"),
                               os.path.join(self.work, "pids"))
        self.expect("title press-space prompt",
                    lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), 10.0)
        self.checks.check("window found and focused", self.program.focus())
        self.program.key("space")
        self.expect("exercise 1 picture", lambda shot: exercise_picture(self.pictures, shot, 1),
                    3.0)
        x1, y1, _, _ = frame_box(LAYOUTS["single"]["cells"][0])
        frame = (x1 + 4, y1)  # on the frame's top side
        enter = self.lit_pixel(ENTER_WORD[0], ENTER_WORD[1], "E")
        time.sleep(0.2)
        shares, samples = self.sample([frame, enter])
        self.both_colours("incomplete answer: the active frame", shares[frame], samples)
        self.checks.check("incomplete answer: no Enter word", shares[enter].get(0, 0.0) == 1.0,
                          f"{shares[enter]}")
        self.program.key("1")
        time.sleep(0.3)
        shares, samples = self.sample([frame, enter])
        self.both_colours("complete answer: the active frame", shares[frame], samples)
        self.both_colours("complete answer: the Enter word", shares[enter], samples)

    def settled(self, pid):
        """Waits (at most 5 s) until the program has worked through what a storm left queued: in
        0.3 s it uses less than a tenth of it (the answer loop it is in uses about 1 %)."""
        deadline = time.monotonic() + 5.0
        used = cpu_seconds(pid)
        while time.monotonic() < deadline:
            time.sleep(0.3)
            now = cpu_seconds(pid)
            if now - used < 0.03:
                return
            used = now

    def storm(self):
        """Storms one after the other, each read once the program has worked through it.

        What a storm leaves behind grows now and then by a step at any storm: the event queue's
        pool at its largest (it keeps its entries), the window system's buffers, the allocator's
        heap top. Those are bounded, so the later storms together must add less than 4 MB.
        A leak is found by the leak checker instead: with WINDOW_FEEL_LEAK_CHECK set (the program
        built with the address sanitizer, its leak report in the log) no leak may have been
        allocated through the program's own code (a library's own allocation at its start-up,
        made in it alone, is left to it), and the sizes are not held (the sanitizer keeps freed
        memory a while)."""
        leak_check = bool(os.environ.get("WINDOW_FEEL_LEAK_CHECK"))
        pid = self.program.pid
        start = proc_status(pid, "VmRSS")
        rss = []
        for storm in range(STORMS):
            self.x.combination("Alt_L", "Return", STORM_PRESSES)
            time.sleep(1.0)
            self.settled(pid)
            rss.append(proc_status(pid, "VmRSS"))
        self.checks.check(f"{STORM_PRESSES} Alt+Enter presses, {STORMS} times: the program still runs",
                          self.program.running())
        sent = time.monotonic()
        self.program.process.send_signal(signal.SIGTERM)
        code = self.program.wait_exit(3.0 if not leak_check else 30.0)
        gone = time.monotonic() - sent
        limit = 1.0 if not leak_check else 30.0
        self.checks.check(f"SIGTERM after the storm: gone within {limit:.0f} s with exit code 0",
                          code == 0 and gone <= limit, f"{exit_description(code)} after {gone:.2f} s")
        print(f"note: storms: VmRSS {start} kB before, {rss} kB after each; "
              f"gone {gone:.3f} s after SIGTERM", flush=True)
        if leak_check:
            with open(self.program.log_path, "rb") as log:
                text = log.read().decode("utf-8", "replace")
            reports = re.findall(r"(?:Direct|Indirect) leak of .*?(?:\n\n|\Z)", text, re.S)
            own = [report for report in reports if OWN_FRAME.search(report)]
            self.checks.check("no leak of memory the program allocated (the leak checker's report)",
                              not own, own[0][:1500] if own else "")
            summary = re.search(r"SUMMARY: AddressSanitizer: .*?(?=\.?$)", text, re.M)
            print(f"note: the leak check: {summary.group(0) if summary else 'no leak reported'}; "
                  f"{len(reports) - len(own)} of the libraries' own (allocated in them alone)",
                  flush=True)
            return
        read = start is not None and None not in rss
        self.checks.check("memory flat: the later storms together add less than 4 MB",
                          read and rss[-1] - rss[0] < 4096,
                          "not read" if not read else f"{rss[0]} kB, then {rss[-1]} kB")
        self.checks.check("memory flat: one storm adds less than 4 MB",
                          read and rss[0] - start < 4096,
                          "not read" if not read else f"{start} kB, then {rss[0]} kB")

    def run(self):
        if self.pictures.font is None:
            print("FAIL the program's font source is not next to it", flush=True)
            return 1
        try:
            self.flicker()
            self.storm()
        finally:
            if self.program is not None:
                self.program.stop()
            self.x.close()
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(WindowFeel(*sys.argv[1:4]).run())
