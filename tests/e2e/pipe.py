"""The real program in its window with its keys coming byte by byte through a pipe on standard
input: a scripted training run written in stages with pauses, screens checked at chosen moments,
and the ends of the program: "2" at the continue prompt, the end of input, an Esc from printf and
an empty file on standard input, each with exit code 0. /dev/null on standard input (as a desktop's
launcher starts the program) carries no keys: the keys come from the window.

Usage: pipe.py BINARY DISPLAY WORK_DIRECTORY
"""

import os
import shlex
import subprocess
import sys
import time

from end_to_end import (CONTINUE_TEXTS, ERROR_WORD, GOODBYE, LAYOUTS, PRAISE_WORD,
                        PRESS_SPACE_EXERCISE, PRESS_SPACE_TITLE, TITLE_TEXTS, WARNING, Program,
                        ScriptedRun, all_of, display_env, exercise_picture, exit_description,
                        results_texts, right_keys)

SCREEN_TIMEOUT = 3.0
VERDICT_TIMEOUT = 6.0
# Exercises answered wrongly in the scripted run: one of each layout and stage 2. Four errors.
WRONG = {2: 0, 9: 0, 14: 1, 20: 2}


def answer(number):
    """The bytes of an exercise's answer: digits with Tab between, one flipped when it is in WRONG;
    then Enter."""
    digits = right_keys(number)
    if number in WRONG:
        cell = WRONG[number]
        digits[cell] = "1" if digits[cell] == "0" else "0"
    return ("\t".join(digits) + "\r").encode("ascii")


class PipeRun(ScriptedRun):
    def __init__(self, binary, display, work):
        super().__init__(binary, display, work)
        self.programs = []

    def expect(self, name, predicate, timeout=SCREEN_TIMEOUT):
        ok, shot, _ = super().expect(name, predicate, timeout)
        return ok, shot

    def start(self, stdin_kind="pipe"):
        program = Program(self.binary, self.display, stdin_kind,
                          os.path.join(self.work, f"program-{len(self.programs)}.log"),
                          os.path.join(self.work, "pids"))
        self.programs.append(program)
        return program

    def verdict_shown(self, number, right):
        word = PRAISE_WORD if right else (*ERROR_WORD, 10)
        return lambda shot: all_of(exercise_picture(self.pictures, shot, number, fresh=False),
                                   self.pictures.text(shot, *word),
                                   self.pictures.text(shot, *PRESS_SPACE_EXERCISE))

    # --- A scripted run through the pipe --------------------------------------------------------

    def scripted_run(self):
        program = self.start()
        self.expect("title texts and press-space prompt",
                    lambda shot: all_of(*[self.pictures.text(shot, *text) for text in TITLE_TEXTS],
                                        self.pictures.text(shot, *PRESS_SPACE_TITLE)), 10.0)
        program.write(b" ")
        self.expect("byte Space: exercise 1", lambda shot: exercise_picture(self.pictures, shot, 1))
        program.write(b"\r")
        self.expect("byte 13 with the answer unset: the warning",
                    lambda shot: self.pictures.text(shot, *WARNING))
        # Typed while the warning's tune plays: taken in order once it has returned.
        program.write(b"0")
        cell = LAYOUTS["single"]["cells"][0]
        self.expect("byte \"0\" typed during the warning lands in the answer cell",
                    lambda shot: all_of(self.pictures.symbol(shot, *cell, "0"),
                                        self.pictures.blank_row(shot, 27)))
        program.write(b"\r")
        ok, prompt_shot = self.expect("exercise 1 right: praise and prompt",
                                      self.verdict_shown(1, True), VERDICT_TIMEOUT)
        # An extended key's two bytes, a letter and Tab at the prompt: each only beeps.
        program.write(b"\x00\x3bx\t")
        time.sleep(0.6)
        if ok:
            self.expect("bytes 0, 59, \"x\" and Tab at the prompt change nothing",
                        lambda shot: self.pictures.same(shot, prompt_shot, 0, 0, 639, 479), 0.3)
        program.write(b" ")
        self.expect("Space after the beeps: exercise 2",
                    lambda shot: exercise_picture(self.pictures, shot, 2))
        program.write(answer(2))
        self.expect("exercise 2 wrong: error word in colour 10 and prompt",
                    self.verdict_shown(2, False), VERDICT_TIMEOUT)
        program.write(b" ")
        # The rest of the run goes in one write per stage; the stage's last verdict is checked.
        stages = [(3, 12), (13, 18), (19, 24)]
        for first, last in stages:
            keys = b"".join(answer(number) + b" " for number in range(first, last)) + answer(last)
            program.write(keys)
            self.expect(f"exercises {first}..{last} typed ahead: exercise {last}'s verdict",
                        self.verdict_shown(last, last not in WRONG), 10.0 + 2.5 * len(WRONG))
            program.write(b" ")
        self.expect(f"results of the run with {len(WRONG)} wrong answers",
                    lambda shot: all_of(*[self.pictures.text(shot, *text)
                                          for text in results_texts(len(WRONG))]))
        program.write(b" ")
        self.expect("continue prompt in colour 6",
                    lambda shot: all_of(*[self.pictures.text(shot, *text)
                                          for text in CONTINUE_TEXTS]))
        program.write(b"2")
        self.expect("\"2\": goodbye in colour 6",
                    lambda shot: all_of(self.pictures.text(shot, *GOODBYE, 6),
                                        self.pictures.blank_row(shot, 10),
                                        self.pictures.blank_row(shot, 15)))
        code = program.wait_exit(6.0)
        self.checks.check("\"2\" ends the program with exit code 0 (input still open)", code == 0,
                          exit_description(code))
        program.stop()

    # --- The end of input -----------------------------------------------------------------------

    def end_of_input(self):
        program = self.start()
        self.expect("second start: title press-space prompt",
                    lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), 10.0)
        program.write(b" 1")
        cell = LAYOUTS["single"]["cells"][0]
        self.expect("exercise 1 with a digit typed",
                    lambda shot: all_of(exercise_picture(self.pictures, shot, 1, fresh=False),
                                        self.pictures.symbol(shot, *cell, "1")))
        closed = time.monotonic()
        program.close_input()
        code = program.wait_exit(3.0)
        seconds = time.monotonic() - closed
        self.checks.check("end of input during the answer entry: exit code 0 at once",
                          code == 0 and seconds < 1.0,
                          f"{exit_description(code)} after {seconds:.2f} s")
        program.stop()

    def shell_pipes(self):
        """The two shell forms: an Esc from printf, and an empty standard input."""
        command = f"printf '\\x1b' | {shlex.quote(self.binary)}"
        log = open(os.path.join(self.work, "printf.log"), "wb")
        process = subprocess.Popen(["bash", "-c", command], stdout=log, stderr=subprocess.STDOUT,
                                   env=display_env(self.display), start_new_session=True)
        with open(os.path.join(self.work, "pids"), "a", encoding="ascii") as pids:
            pids.write(f"{process.pid}\n")
        self.expect("printf '\\x1b' | BINARY: goodbye in colour 6 after the title",
                    lambda shot: self.pictures.text(shot, *GOODBYE, 6), 10.0)
        try:
            code = process.wait(timeout=6.0)
        except subprocess.TimeoutExpired:
            code = None
            os.killpg(process.pid, 15)
            process.wait()
        log.close()
        self.checks.check("printf '\\x1b' | BINARY ends with exit code 0", code == 0,
                          exit_description(code))

        started = time.monotonic()
        program = self.start("empty")
        code = program.wait_exit(8.0)
        seconds = time.monotonic() - started
        # The first poll for a key comes after the title tune (about 0.82 s).
        self.checks.check("BINARY <empty-file ends with exit code 0 after the title tune",
                          code == 0 and 0.7 <= seconds <= 6.0,
                          f"{exit_description(code)} after {seconds:.2f} s")
        program.stop()

    def null_input(self):
        """/dev/null, as a desktop's launcher gives it, is no file of keys: the keys come from the
        window, and the drill waits at the title until one comes."""
        program = self.start("null")
        self.expect("BINARY </dev/null: the title and its prompt",
                    lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), 10.0)
        time.sleep(2.0)  # well past the title tune, where a read of the input would have ended it
        self.checks.check("BINARY </dev/null still runs at the title 2 s after its tune",
                          program.running(), exit_description(program.wait_exit(0)))
        if not program.focus():
            self.checks.check("BINARY </dev/null: its window is found", False)
            return
        program.key("space")
        self.expect("BINARY </dev/null: Space pressed in the window goes on to exercise 1",
                    lambda shot: exercise_picture(self.pictures, shot, 1))
        program.key("Escape")
        code = program.wait_exit(8.0)
        self.checks.check("BINARY </dev/null: Esc in the window ends it with exit code 0",
                          code == 0, exit_description(code))
        program.stop()

    def run(self):
        try:
            self.scripted_run()
            self.end_of_input()
            self.shell_pipes()
            self.null_input()
        finally:
            for program in self.programs:
                program.stop()
            for program in self.programs[:1]:
                output = program.output().strip()
                if output:
                    print(f"program output: {output}", flush=True)
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(PipeRun(*sys.argv[1:4]).run())
