"""Records the real program's sound with SDL's disk audio driver during a scripted run (keys
through a pipe, screens watched so that every sound has ended before the next key) and checks the
notes, their frequencies, lengths and the gaps between them against the trainer's sounds: the
title tune, one praise sweep, one error tune with its three blinks, and the goodbye tune without
its last note.

The program closes its sound device after a short silence and opens it again for the next sound.
Each key that starts a sound is written only once the device is closed, so every sound after the
title tune is heard from a freshly opened device. The disk driver writes into a named pipe, which
a reader here drains into the recording across every opening of the device.

Usage: sound.py BINARY DISPLAY WORK_DIRECTORY
Environment: E2E_SOUND_FORMAT (f32 or s16), E2E_SOUND_RATE, E2E_SOUND_CHANNELS describe the raw
stream the program opens (default: 32-bit float, 48000 Hz, mono).
"""

import os
import subprocess
import sys
import time

from end_to_end import (ERROR_WORD, GOODBYE, PRAISE_WORD, PRESS_SPACE_EXERCISE, PRESS_SPACE_TITLE,
                        Checks, Pictures, Program, Screen, all_of, exercise_picture,
                        exit_description, load_font)
from sound_analysis import TICK_SECONDS, analyse, read_raw
from sound_devices import PipeRecorder, holds_open

TOLERANCE = 0.001  # seconds, per note length and per gap
PLAY_OUT_SHORTFALL = 0.060  # seconds of the goodbye tune's last note the bounded play-out may lose
TICK = TICK_SECONDS

E, F, G, A = 1319, 1397, 1568, 1760
# Each sound as its tones (frequency Hz, ticks) and the silent gaps (ticks) after all but the last.
TITLE = {"name": "title tune", "tones": [(E, 79), (F, 79), (G, 79), (A, 118), (G, 79), (A, 118)],
         "gaps": [10, 10, 10, 16, 10]}
PRAISE = {"name": "praise sweep",
          "tones": [(440, 9), (550, 12), (660, 15), (770, 16), (880, 19), (990, 22), (1100, 24),
                    (1210, 27), (1320, 28), (1430, 31)],
          "gaps": None}  # back to back
# "L15N6N3." and "p5", three times: the pause and the second note's gap lie between the blinks.
ERROR = {"name": "error tune, three blinks", "tones": [(87, 69), (73, 103)] * 3,
         "gaps": [9, 13 + 240, 9, 13 + 240, 9]}
GOODBYE_TUNE = {"name": "goodbye tune", "tones": [(A, 94), (G, 94), (A, 94), (G, 94), (A, 94),
                                                  (A, 94), (G, 94), (F, 94), (E, 94), (G, 94)],
                "gaps": [13] * 9}
SOUNDS = [TITLE, PRAISE, ERROR, GOODBYE_TUNE]


def frequency_matches(measured, intended):
    return abs(measured - intended) <= max(1.0, 0.01 * intended)


class SoundRun:
    def __init__(self, binary, display, work):
        self.binary = binary
        self.display = display
        self.work = work
        self.pictures = Pictures(load_font(binary))
        self.screen = Screen(display, self.pictures, work)
        self.checks = Checks()
        self.recording = os.path.join(work, "sound.raw")
        self.fifo = os.path.join(work, "device.pipe")
        self.sample_format = os.environ.get("E2E_SOUND_FORMAT", "f32")
        self.rate = int(os.environ.get("E2E_SOUND_RATE", "48000"))
        self.channels = int(os.environ.get("E2E_SOUND_CHANNELS", "1"))

    def expect(self, name, predicate, timeout=6.0):
        ok, detail, shot, waited = self.screen.wait(predicate, timeout)
        if not ok:
            detail = f"{detail} (after {waited:.2f} s; shot {self.screen.keep(shot, name)})"
        self.checks.check(name, ok, detail)
        return ok

    def wait_device_closed(self, program, before):
        """Waits until the program has closed its sound device after the last sound."""
        deadline = time.monotonic() + 5.0
        while holds_open(program.pid, self.fifo) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.checks.check(f"the sound device is closed in the silence before the {before}",
                          not holds_open(program.pid, self.fifo))

    def record(self):
        """The scripted run; every sound has ended, and the device closed, before the next key."""
        recorder = PipeRecorder(self.fifo, self.recording)
        program = Program(self.binary, self.display, "pipe", os.path.join(self.work, "program.log"),
                          os.path.join(self.work, "pids"),
                          env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": self.fifo})
        try:
            self.expect("title shown with its press-space prompt",
                        lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), 10.0)
            opened = False
            deadline = time.monotonic() + 3.0
            while not opened and time.monotonic() < deadline:
                opened = holds_open(program.pid, self.fifo)
                time.sleep(0.005)
            self.checks.check("the sound device is open for the title tune", opened)
            self.wait_device_closed(program, "praise sweep")
            program.write(b" ")
            self.expect("exercise 1", lambda shot: exercise_picture(self.pictures, shot, 1))
            program.write(b"0\r")
            self.expect("praise word and prompt",
                        lambda shot: all_of(self.pictures.text(shot, *PRAISE_WORD),
                                            self.pictures.text(shot, *PRESS_SPACE_EXERCISE)))
            self.wait_device_closed(program, "error tune")
            program.write(b" ")
            self.expect("exercise 2", lambda shot: exercise_picture(self.pictures, shot, 2))
            program.write(b"1\r")
            self.expect("error word in colour 10 and prompt",
                        lambda shot: all_of(self.pictures.text(shot, *ERROR_WORD, 10),
                                            self.pictures.text(shot, *PRESS_SPACE_EXERCISE)))
            self.wait_device_closed(program, "goodbye tune")
            program.write(b"\x1b")
            self.expect("goodbye", lambda shot: self.pictures.text(shot, *GOODBYE, 6))
            code = program.wait_exit(6.0)
            self.checks.check("the program ends after the goodbye tune with exit code 0",
                              code == 0, exit_description(code))
        finally:
            program.stop()
            recorder.stop()
        output = program.output()
        self.checks.check("the program opened the disk audio device",
                          "no sound device" not in output and os.path.getsize(self.recording) > 0,
                          output.strip())

    def check_sound(self, sound, tones):
        """Frequencies, lengths and gaps of one sound against the tones it is made of."""
        name = sound["name"]
        intended = sound["tones"]
        notes = ", ".join(f"{tone['frequency']:.0f}" for tone in tones)
        self.checks.check(f"{name}: {len(intended)} notes at their frequencies",
                          len(tones) == len(intended) and all(
                              frequency_matches(tone["frequency"], frequency)
                              for tone, (frequency, _) in zip(tones, intended)),
                          f"measured {notes} Hz")
        errors = []
        for number, (tone, (_, ticks)) in enumerate(zip(tones, intended), 1):
            error = tone["length"] - ticks * TICK
            allowed = (-TOLERANCE, TOLERANCE)
            if sound is GOODBYE_TUNE and number == len(intended):
                # The program ends as playTune returns with this note's last tick still to come,
                # and the end silences the voice at once. The device then has at most 42 ms to
                # play out what was sounded; the disk driver runs about 2.5 % slower than real time
                # and is 50-70 ms behind by now on an idle machine (more on a busy one: 38 ms of the
                # note were lost in one run beside other builds), so part of this note may go unheard.
                allowed = (-TICK - PLAY_OUT_SHORTFALL, TOLERANCE)
            errors.append((number, error, ticks, allowed))
        # The worst of the notes held to the plain tolerance (not the one the end cuts short).
        worst = max((abs(error) for _, error, _, (low, _) in errors if low == -TOLERANCE),
                    default=0.0)
        bad = [f"note {number}: {(ticks * TICK + error) * 1000:.3f} ms for {ticks} ticks "
               f"({error * 1000:+.3f} ms)" for number, error, ticks, (low, high) in errors
               if not low <= error <= high]
        self.checks.check(f"{name}: note lengths within 1 ms (worst {worst * 1000:.3f} ms)",
                          not bad and len(tones) == len(intended), "; ".join(bad))
        if sound["gaps"] is None:
            joined = all(tone["joined"] for tone in tones[1:])
            self.checks.check(f"{name}: tones follow one another without a gap", joined,
                              "a silence splits the sweep")
            return worst
        bad = []
        for number, (tone, ticks) in enumerate(zip(tones, sound["gaps"]), 1):
            gap = tone["gap"]
            if tone is tones[-1] or gap is None or abs(gap - ticks * TICK) > TOLERANCE:
                measured = "none" if gap is None else f"{gap * 1000:.3f} ms"
                bad.append(f"gap {number}: {measured} for {ticks} ticks "
                           f"({ticks * TICK * 1000:.3f} ms)")
        self.checks.check(f"{name}: gaps within 1 ms", not bad, "; ".join(bad))
        return worst

    def cross_check(self, samples_from, samples_to, sound):
        """tools/measure_sound.py on the stretch of the recording that holds one tune."""
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                            "measure_sound.py")
        if not os.path.exists(tool):
            print("note: tools/measure_sound.py not found; no cross-check", flush=True)
            return
        width = 4 if self.sample_format == "f32" else 2
        frame = width * self.channels
        with open(self.recording, "rb") as recording:
            recording.seek(samples_from * frame)
            part = recording.read((samples_to - samples_from) * frame)
        path = os.path.join(self.work, f"{sound['name'].split(',')[0].replace(' ', '-')}.raw")
        with open(path, "wb") as stretch:
            stretch.write(part)
        ticks = [str(ticks) for _, ticks in sound["tones"]]
        gaps = [str(gap) for gap in sound["gaps"]]
        if sound is GOODBYE_TUNE:
            ticks = ticks[:-1]  # the last heard note is cut by the end of the program
        result = subprocess.run([sys.executable, tool, "--format", self.sample_format, "--rate",
                                 str(self.rate), "--channels", str(self.channels), path,
                                 "--expect-ticks", ",".join(ticks), "--expect-gap-ticks",
                                 ",".join(gaps)], capture_output=True, text=True)
        mismatches = [line for line in result.stdout.splitlines() if "MISMATCH" in line]
        self.checks.check(f"tools/measure_sound.py agrees on the {sound['name']}",
                          result.returncode == 0,
                          "; ".join(mismatches) or result.stderr.strip()[-300:])

    def analyse(self):
        samples = read_raw(self.recording, self.sample_format, self.channels)
        tones, peak = analyse(samples, self.rate)
        print(f"recording: {len(samples) / self.rate:.2f} s, peak level {peak:.3f}, "
              f"{len(tones)} tones", flush=True)
        for tone in tones:
            gap = "" if tone["gap"] is None else f", then {tone['gap'] / TICK:.2f} ticks silent"
            print(f"  {tone['start'] * 1000:9.2f} ms {tone['frequency']:7.1f} Hz "
                  f"{tone['length'] / TICK:7.2f} ticks{gap}", flush=True)
        expected = sum(len(sound["tones"]) for sound in SOUNDS)
        self.checks.check(f"the recording holds {expected} tones", len(tones) == expected,
                          f"found {len(tones)}")
        position = 0
        worst = {}
        for sound in SOUNDS:
            part = tones[position:position + len(sound["tones"])]
            position += len(sound["tones"])
            worst[sound["name"]] = self.check_sound(sound, part)
            if sound in (TITLE, GOODBYE_TUNE) and part:
                margin = int(0.02 * self.rate)
                first = max(0, int(part[0]["start"] * self.rate) - margin)
                last = int((part[-1]["start"] + part[-1]["length"]) * self.rate) + margin
                self.cross_check(first, min(last, len(samples)), sound)
        self.checks.check("nothing sounds after the goodbye tune's tenth note",
                          len(tones) <= expected, f"{len(tones) - expected} more tones")

    def run(self):
        self.record()
        if os.path.exists(self.recording):
            self.analyse()
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(SoundRun(*sys.argv[1:4]).run())
