#!/usr/bin/env python3
"""A lab computer in a class, end to end: the real class server on the loopback address and the
real drill joined to it with --class and --pupil, under a virtual X server of its own, its keys
through a pipe. The pupil answers a few exercises (one wrong, one after an early Enter) and leaves
with Esc; the teacher's export then holds exactly those answers. In a second lesson the server is
killed with SIGKILL after the first answer and started again on the same port while the pupil goes
on: every answer arrives once, none is lost and none is counted twice. Then the command line's
refusals: an address that is not http://HOST[:PORT]/ and a name the server would refuse.

Usage: tests/e2e/class_lab.py CLASS_SERVER_BINARY TRAINER_BINARY
Every request goes to 127.0.0.1 only.
"""
import csv
import io
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

SERVER, TRAINER = (os.path.abspath(a) for a in (sys.argv[1:3] if len(sys.argv) > 2 else ("", "")))
HOST = "127.0.0.1"
# The right outputs of the exercises, cell by cell, worked out from their circuits.
RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
         "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"]
PUPIL = "Маша Иванова"
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


class Server:
    """The class server on the loopback; its port and the teacher's key from its first lines."""

    def __init__(self, data, page, port):
        self.process = subprocess.Popen(
            [SERVER, "--listen", HOST, "--port", str(port), "--data", data, "--page", page],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True,
            start_new_session=True)
        self.port = self.key = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.key is None:
            line = self.process.stdout.readline()
            if not line:
                break
            if line.startswith("pupils: "):
                self.port = urllib.parse.urlsplit(line.split(" ", 1)[1].strip()).port
            if line.startswith("teacher: "):
                teacher = urllib.parse.urlsplit(line.split(" ", 1)[1].strip())
                self.key = urllib.parse.parse_qs(teacher.query)["key"][0]
        if self.key is None:
            raise RuntimeError("the class server did not start")
        # The QR code and the rest go nowhere.
        subprocess.Popen(["cat"], stdin=self.process.stdout, stdout=subprocess.DEVNULL)

    def export(self):
        """The export's answer rows (every lesson), as dictionaries."""
        url = f"http://{HOST}:{self.port}/teacher/export.csv?key={self.key}"
        with urllib.request.urlopen(url, timeout=5) as response:
            body = response.read()
        return list(csv.DictReader(io.StringIO(body[3:].decode("utf-8"), newline="")))

    def pupils(self, lesson):
        """The teacher's view of a lesson's pupils."""
        url = f"http://{HOST}:{self.port}/teacher/state?key={self.key}&lesson={lesson}"
        with urllib.request.urlopen(url, timeout=5) as response:
            return json.loads(response.read()).get("pupils", [])

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.process.wait(timeout=10)


class Drill:
    """The real drill under a virtual X server of its own (a free display), keys through a pipe."""

    def __init__(self, work, *arguments):
        self.log = open(os.path.join(work, "drill.log"), "wb")
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        environment["SDL_AUDIODRIVER"] = "dummy"
        self.process = subprocess.Popen(
            ["xvfb-run", "-a", "-s", "-screen 0 640x480x24 -nolisten tcp", TRAINER, "--window",
             *arguments], stdin=subprocess.PIPE, stdout=self.log, stderr=subprocess.STDOUT,
            env=environment, start_new_session=True)

    def type(self, keys, then=0.0):
        self.process.stdin.write(keys.encode("ascii"))
        self.process.stdin.flush()
        time.sleep(then)

    def wait(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=10)


def wrong(exercise):
    digits = RIGHT[exercise - 1]
    return ("1" if digits[0] == "0" else "0") + digits[1:]


def wait_for_rows(server, count, seconds):
    deadline = time.monotonic() + seconds
    rows = []
    while time.monotonic() < deadline:
        try:
            rows = server.export()
        except OSError:
            rows = []
        if len(rows) >= count:
            return rows
        time.sleep(0.1)
    return rows


# The pupil's answers on exercises 1..4: the keys and what the export must hold for them.
# Exercise 2 is wrong; exercise 3 gets an early Enter first. THINK seconds pass on every exercise
# before its answer, so each answer's seconds are at least that.
THINK = 1.5
ANSWERS = [(1, RIGHT[0], 0), (2, wrong(2), 0), (3, RIGHT[2], 1), (4, RIGHT[3], 0)]


def play_exercise(drill, exercise, typed, early):
    # The title tune, a verdict's tune or the error word's blinking still runs when the keys
    # come: they wait in the type-ahead buffer, and the exercise's time starts on its screen.
    time.sleep(THINK)
    if early:
        drill.type("\r", 1.2)  # the warning and its tune
    drill.type(typed + "\r", 3.0 if typed != RIGHT[exercise - 1] else 1.0)
    drill.type(" ")


def expected_rows(lesson):
    return [(PUPIL, "1", str(exercise), str((exercise - 1) // 6 + 1), typed, RIGHT[exercise - 1],
             "1" if typed == RIGHT[exercise - 1] else "0", str(early), str(lesson))
            for exercise, typed, early in ANSWERS]


def row_key(row):
    return (row["pupil"], row["run"], row["exercise"], row["stage"], row["answer"],
            row["expected"], row["right"], row["early"], row["lesson"])


def check_rows(rows, lesson, what):
    got = [row_key(row) for row in rows]
    check(got == expected_rows(lesson), f"{what}: the export holds exactly the answers given, "
                                        f"once each, in order ({got})")
    for row in rows:
        seconds = float(row["seconds"])
        check(THINK - 0.3 <= seconds <= THINK + 4.0,
              f"{what}: exercise {row['exercise']} took {seconds} s, about the pupil's "
              f"{THINK} s of thought (and the early Enter's warning)")


def a_lesson(work, page):
    server = Server(os.path.join(work, "quiet"), page, 0)
    drill = Drill(work, "--class", f"http://{HOST}:{server.port}/", "--pupil", PUPIL)
    try:
        time.sleep(2.0)  # the window and the title tune
        drill.type(" ")
        for exercise, typed, early in ANSWERS:
            play_exercise(drill, exercise, typed, early)
        left = time.monotonic()
        drill.type("\x1b")
        code = drill.wait(10)
        seconds = time.monotonic() - left
        # The goodbye tune (about 2 s) and at most a second for what is left to send.
        check(code == 0 and seconds < 5.0, f"Esc ends the drill with exit code 0 ({code}, "
                                           f"{seconds:.1f} s)")
        check_rows(wait_for_rows(server, len(ANSWERS), 3), 1, "one lesson")
        pupils = server.pupils(1)
        check([(p.get("name"), p.get("left")) for p in pupils] == [(PUPIL, True)],
              f"the teacher's page shows the one pupil by name, and that she left ({pupils})")
    finally:
        drill.stop()
        server.stop()


def killed_and_restarted(work, page):
    data = os.path.join(work, "killed")
    server = Server(data, page, 0)
    port = server.port
    drill = Drill(work, "--class", f"http://{HOST}:{port}/", "--pupil", PUPIL)
    again = None
    try:
        time.sleep(2.0)
        drill.type(" ")
        play_exercise(drill, *ANSWERS[0])
        check(len(wait_for_rows(server, 1, 5)) == 1, "the first answer is there before the kill")
        server.stop(signal.SIGKILL)
        # Two answers while no server answers; the drill goes on as always.
        for answer in ANSWERS[1:3]:
            play_exercise(drill, *answer)
        check(drill.process.poll() is None, "the drill runs on while the server is gone")
        again = Server(data, page, port)
        # The sender tries again after at most 4 s.
        rows = wait_for_rows(again, 3, 10)
        check(len(rows) == 3, f"after the restart the two answers arrive ({len(rows)} of 3 rows)")
        play_exercise(drill, *ANSWERS[3])
        drill.type("\x1b")
        check(drill.wait(10) == 0, "Esc ends the drill with exit code 0")
        rows = wait_for_rows(again, len(ANSWERS), 3)
        time.sleep(0.5)
        rows = again.export()
        # Every answer belongs to the pupil's session of the first lesson.
        check_rows(rows, 1, "a server killed and restarted")
        pupils = again.pupils(1)
        check([(p.get("name"), p.get("left")) for p in pupils] == [(PUPIL, True)],
              f"after the restart the leaving arrived too ({pupils})")
    finally:
        drill.stop()
        if again:
            again.stop()
        server.stop()


def refusals(work):
    for arguments, what in (
            (["--class", "https://127.0.0.1/"], "an https address"),
            (["--class", "http://127.0.0.1:8080/class"], "an address with a path"),
            (["--class", "http://127.0.0.1:0/"], "port 0"),
            (["--class", "http://127.0.0.1/", "--pupil", "<b>x</b>"], "a name with < and >"),
            (["--class", "http://127.0.0.1/", "--pupil", ""], "an empty name"),
            (["--class"], "--class without its value")):
        result = subprocess.run([TRAINER, *arguments], capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=10,
                                env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
        lines = result.stderr.strip().splitlines()
        check(result.returncode == 2 and len(lines) == 1 and lines[0].startswith("logic-trainer:"),
              f"{what}: one line, exit code 2 ({result.returncode}, {lines})")


def main():
    if not (os.access(SERVER, os.X_OK) and os.access(TRAINER, os.X_OK)):
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="class-lab-") as work:
        page = os.path.join(work, "page")
        os.makedirs(page)
        open(os.path.join(page, "index.html"), "w").write("<!DOCTYPE html><title>the page</title>")
        refusals(work)
        a_lesson(work, page)
        killed_and_restarted(work, page)
        if failures:
            print(open(os.path.join(work, "drill.log"), errors="replace").read()[-2000:])
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
