"""The real program on a display smaller than its picture (320x240): the picture is shrunk by
area averaging, so that every line of an exercise stays visible. Keys come through a pipe; at
exercise 20 (a tree of three elements) every lit pixel of the exercise's picture, as the drill
draws it (from exercise-shots), must show as a lit pixel of the screen, and every part of the
picture that is black must stay black (but for the answer cells' flickering frames).

Usage: small_display.py BINARY DISPLAY WORK_DIRECTORY EXERCISE_SHOTS
"""

import os
import subprocess
import sys
import time

from end_to_end import LAYOUTS, Program, ScriptedRun, frame_box, right_keys, take_shot

EXERCISE = 20


def read_png(path):
    """(width, height, rows of (r, g, b)) of a PNG, through ImageMagick's PPM output."""
    data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
    parts = data.split(maxsplit=4)
    width, height = int(parts[1]), int(parts[2])
    pixels = parts[4]
    rows = [[tuple(pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(height)]
    return width, height, rows


def mismatches(picture, shot):
    """What of the 640x480 picture is lost or added in the shrunk shot."""
    width, height = shot.width, shot.height
    scale = min(width / 640, height / 480)
    shown_w, shown_h = round(640 * scale), round(480 * scale)
    left, top = (width - shown_w) // 2, (height - shown_h) // 2
    frames = [frame_box(cell) for cell in LAYOUTS["tree"]["cells"]]
    lost, added = [], []
    for y in range(480):
        for x in range(640):
            sx, sy = left + x * shown_w // 640, top + y * shown_h // 480
            if picture[y][x] != (0, 0, 0) and shot.rgb(sx, sy) == (0, 0, 0):
                lost.append((x, y))
    for sy in range(top, top + shown_h):
        for sx in range(left, left + shown_w):
            x0, x1 = (sx - left) * 640 // shown_w, ((sx - left + 1) * 640 - 1) // shown_w
            y0, y1 = (sy - top) * 480 // shown_h, ((sy - top + 1) * 480 - 1) // shown_h
            if any(fx1 - 2 <= x1 and x0 <= fx2 + 2 and fy1 - 2 <= y1 and y0 <= fy2 + 2
                   for fx1, fy1, fx2, fy2 in frames):
                continue
            black = all(picture[y][x] == (0, 0, 0) for y in range(y0, y1 + 1)
                        for x in range(x0, x1 + 1))
            if black and shot.rgb(sx, sy) != (0, 0, 0):
                added.append((sx, sy))
    return lost, added


class SmallDisplay(ScriptedRun):
    def run(self, shots_tool):
        subprocess.run([shots_tool, self.work], check=True, stdout=subprocess.DEVNULL)
        _, _, picture = read_png(os.path.join(self.work, f"exercise-{EXERCISE:02d}.png"))
        program = Program(self.binary, self.display, "pipe", os.path.join(self.work, "program.log"),
                          os.path.join(self.work, "pids"))
        keys = " " + "".join("\t".join(right_keys(n)) + "\r " for n in range(1, EXERCISE))
        try:
            program.write(keys.encode("ascii"))
            deadline = time.monotonic() + 60
            lost = added = None
            shot = None
            while time.monotonic() < deadline:
                shot = take_shot(self.display)
                lost, added = mismatches(picture, shot)
                if not lost and not added:
                    break
                time.sleep(0.5)
            self.checks.check(f"exercise {EXERCISE} on a {shot.width}x{shot.height} display: "
                              "every lit pixel of its picture is lit on the screen",
                              lost == [], f"{len(lost)} lost, first {lost[:5]}")
            self.checks.check(f"exercise {EXERCISE}: the black of the picture stays black",
                              added == [], f"{len(added)} added, first {added[:5]}")
            shot.save_png(os.path.join(self.work, f"exercise-{EXERCISE}-shown.png"))
        finally:
            program.stop()
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(SmallDisplay(*sys.argv[1:4]).run(sys.argv[4]))
