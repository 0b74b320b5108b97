"""The real program in its window, with a terminal on standard input and real key presses (XTEST):
two whole training runs, checked screen by screen against the pictures the drill is made of.

With WINDOW_LAUNCH_ENTRY set to a desktop entry, the program is started from it as a desktop menu
starts it (`gio launch`, standard input /dev/null) instead, and runs the same drill.

Usage: window.py BINARY DISPLAY WORK_DIRECTORY
"""

import os
import signal
import sys
import time

from end_to_end import (CONTINUE_TEXTS, ENTER_WORD, ERROR_WORD, GOODBYE, LAYOUTS, PRAISE_WORD,
                        PRESS_SPACE_EXERCISE, PRESS_SPACE_TITLE, SUBMIT_HINT_END, SUBMIT_HINT_START,
                        TITLE_TEXTS, WARNING, LaunchedProgram, Program, ScriptedRun, all_of,
                        box_points, exercise_picture, exit_description, frame_box, results_texts,
                        right_keys)

KEY_NAMES = {"0": "0", "1": "1", "\t": "Tab", "\r": "Return", " ": "space"}

# Seconds: a screen after a key; a verdict (the error tune with its blinks takes about 2.2 s).
SCREEN_TIMEOUT = 3.0
VERDICT_TIMEOUT = 6.0


class WindowRun(ScriptedRun):
    def __init__(self, binary, display, work):
        super().__init__(binary, display, work)
        self.program = None

    # --- Helpers --------------------------------------------------------------------------------

    def expect(self, name, predicate, timeout=SCREEN_TIMEOUT):
        return super().expect(name, predicate, timeout)

    def start(self):
        log = os.path.join(self.work, f"program-{time.time_ns()}.log")
        entry = os.environ.get("WINDOW_LAUNCH_ENTRY")
        if not entry:
            self.program = Program(self.binary, self.display, "terminal", log,
                                   os.path.join(self.work, "pids"))
            return
        self.program = LaunchedProgram(entry, self.display, log, os.path.join(self.work, "pids"))
        self.checks.check(f"gio launch {entry}: the program started, standard input /dev/null",
                          self.program.launcher_code == 0 and
                          self.program.standard_input() == "/dev/null",
                          f"gio's exit code {self.program.launcher_code}, "
                          f"standard input {self.program.standard_input()}")

    def type(self, keys):
        self.program.key(*[KEY_NAMES[key] for key in keys])

    def frame_shows(self, cell, colours=(1, 12)):
        x1, y1, x2, y2 = frame_box(cell)
        return lambda shot: self.pictures.box(shot, x1, y1, x2, y2, colours)

    def verdict_shown(self, right):
        """The verdict word and the press-space prompt, with the submit hint erased."""
        prompt = PRESS_SPACE_EXERCISE
        if right:
            word = lambda shot: self.pictures.text(shot, *PRAISE_WORD)
        else:
            word = lambda shot: self.pictures.text(shot, *ERROR_WORD, 10)
        return lambda shot: all_of(word(shot), self.pictures.text(shot, *prompt),
                                   self.pictures.blank_row(shot, 26, 19, 24),
                                   self.pictures.blank_row(shot, 26, 55, 63))

    def exercise(self, number, keys, right, run):
        """Waits for the exercise's fresh picture, answers and waits for the verdict and prompt;
        then Space."""
        self.expect(f"run {run} exercise {number:2d} picture",
                    lambda shot: exercise_picture(self.pictures, shot, number))
        self.type(keys + "\r")
        verdict = "praise" if right else "error word"
        self.expect(f"run {run} exercise {number:2d} {verdict} and press-space prompt",
                    self.verdict_shown(right), VERDICT_TIMEOUT)
        self.type(" ")

    @staticmethod
    def answer(number, wrong_cell=None):
        """The keys of an answer: the right digits with Tab between, one of them flipped."""
        digits = right_keys(number)
        if wrong_cell is not None:
            digits[wrong_cell] = "1" if digits[wrong_cell] == "0" else "0"
        return "\t".join(digits)

    # --- The scenario ---------------------------------------------------------------------------

    def title(self):
        self.start()
        self.expect("title texts and credits",
                    lambda shot: all_of(*[self.pictures.text(shot, *text) for text in TITLE_TEXTS],
                                        self.pictures.blank_row(shot, 1)), 10.0)
        self.expect("title press-space prompt after the title tune",
                    lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE))
        if os.environ.get("SDL_VIDEODRIVER") == "wayland":
            # A Wayland client has no X window: the compositor that shows it on the X display
            # passes that display's keys on.
            print("note: SDL's Wayland driver: keys go to the compositor's window", flush=True)
        else:
            self.checks.check("window found and focused", self.program.focus())

    def first_exercise(self):
        """Exercise 1: an early Enter, an arrow, a digit replaced by another, praise, then a
        function key and an arrow at the prompt."""
        single = LAYOUTS["single"]["cells"][0]
        self.type(" ")
        self.expect("run 1 exercise  1 picture after Space on the title",
                    lambda shot: all_of(exercise_picture(self.pictures, shot, 1),
                                        self.frame_shows(single)(shot),
                                        self.pictures.blank_row(shot, 26),
                                        self.pictures.blank_row(shot, 27)))
        self.program.key("Return")
        ok, shot, _ = self.expect("early Enter shows the warning in colour 15",
                                  lambda shot: self.pictures.text(shot, *WARNING))
        if ok:
            shown = shot.taken
            ok, shot, _ = self.expect("the warning is erased after its tune",
                                      lambda shot: self.pictures.blank_row(shot, 27))
            if ok:
                seconds = shot.taken - shown
                self.checks.check("the warning stays up about 1.04 s",
                                  0.85 <= seconds <= 1.3, f"{seconds:.3f} s")
        self.expect("after the warning the answer is still unset and no hint is shown",
                    lambda shot: all_of(self.pictures.symbol(shot, *single, "?"),
                                        self.pictures.blank_row(shot, 26)))
        self.program.key("Down")
        time.sleep(0.3)
        self.expect("an arrow key in the answer entry changes nothing",
                    lambda shot: all_of(self.pictures.symbol(shot, *single, "?"),
                                        self.pictures.blank_row(shot, 26),
                                        self.pictures.blank_row(shot, 27)), 0.5)
        self.type("1")
        self.expect("digit 1 in the answer cell, submit hint and Enter word",
                    lambda shot: all_of(self.pictures.symbol(shot, *single, "1"),
                                        self.pictures.text(shot, *SUBMIT_HINT_START),
                                        self.pictures.text(shot, *SUBMIT_HINT_END),
                                        self.pictures.text(shot, *ENTER_WORD, (1, 12)),
                                        self.frame_shows(single)(shot)))
        self.type("0")
        self.expect("digit 0 replaces the 1 without a trace",
                    lambda shot: all_of(self.pictures.symbol(shot, *single, "0"),
                                        self.frame_shows(single)(shot)))
        self.type("\r")
        x1, y1, x2, y2 = frame_box(single)
        ok, prompt_shot, _ = self.expect(
            "right answer: praise word, prompt, frame left in colour 12",
            lambda shot: all_of(self.verdict_shown(True)(shot),
                                self.pictures.box(shot, x1, y1, x2, y2, 12)), VERDICT_TIMEOUT)
        self.program.key("F1")
        self.program.key("Left")
        time.sleep(0.5)
        if ok:
            self.expect("F1 and an arrow at the prompt change nothing",
                        lambda shot: self.pictures.same(shot, prompt_shot, 0, 0, 639, 479), 0.3)
        self.type(" ")

    def wrong_second_exercise(self):
        """Exercise 2 answered wrongly: the error word blinks in 12, 13, 14 and stays in 10."""
        self.expect("run 1 exercise  2 picture after Space at the prompt",
                    lambda shot: exercise_picture(self.pictures, shot, 2))
        self.type(self.answer(2, 0) + "\r")
        states = []
        start = time.monotonic()
        final_seen = None
        while time.monotonic() - start < VERDICT_TIMEOUT:
            shot = self.screen.shot()
            colour = self.pictures.text_colour(shot, *ERROR_WORD, (12, 13, 14, 10))
            if colour is None and self.pictures.blank_row(shot, 19, 34, 45)[0]:
                colour = "blank"
            if colour is not None and (not states or states[-1] != colour):
                states.append(colour)
            if colour == 10 and self.pictures.text(shot, *PRESS_SPACE_EXERCISE)[0]:
                final_seen = shot.taken - start
                break
        # Row 19 is blank before the verdict; the first blink (118 ms) may fall between two shots,
        # the others and the pauses between them last long enough to be seen.
        observed = states[1:] if states and states[0] == "blank" else states
        expected = [12, "blank", 13, "blank", 14, "blank", 10]
        self.checks.check("error word blinks in colours 12, 13, 14 and stays in 10",
                          observed in (expected, expected[2:]), f"seen {states}")
        self.checks.check("error word blinking takes about 1.8 s to its last colour",
                          final_seen is not None and 1.5 <= final_seen <= 2.6,
                          "not seen" if final_seen is None else f"{final_seen:.2f} s")
        self.expect("after a wrong answer the praise word is not shown",
                    lambda shot: all_of(self.pictures.blank_row(shot, 24),
                                        self.pictures.text(shot, *ERROR_WORD, 10)), 0.5)
        self.type(" ")

    def chain_with_tab(self):
        """Exercise 13: a digit in cell 1, Tab to cell 2 (cell 1's frame erased), a digit there."""
        cell1, cell2 = LAYOUTS["chain"]["cells"]
        self.expect("run 1 exercise 13 picture with the Tab hint",
                    lambda shot: all_of(exercise_picture(self.pictures, shot, 13),
                                        self.frame_shows(cell1)(shot)))
        digits = right_keys(13)
        self.type(digits[0])
        self.expect("chain: digit in cell 1, framed, no submit hint yet",
                    lambda shot: all_of(self.pictures.symbol(shot, *cell1, digits[0]),
                                        self.frame_shows(cell1)(shot),
                                        self.pictures.symbol(shot, *cell2, "?"),
                                        self.pictures.blank_row(shot, 26)))
        self.type("\t")
        x1, y1, x2, y2 = frame_box(cell1)
        self.expect("chain: Tab moves the frame to cell 2 and erases cell 1's",
                    lambda shot: all_of(self.frame_shows(cell2)(shot),
                                        self.pictures.pixels(shot, box_points(x1, y1, x2, y2),
                                                             (0, 14))))
        self.type(digits[1])
        self.expect("chain: both cells set, submit hint shown",
                    lambda shot: all_of(self.pictures.symbol(shot, *cell2, digits[1]),
                                        self.pictures.text(shot, *SUBMIT_HINT_START),
                                        self.pictures.text(shot, *ENTER_WORD, (1, 12))))
        self.type("\r")
        self.expect("run 1 exercise 13 praise and press-space prompt", self.verdict_shown(True),
                    VERDICT_TIMEOUT)
        self.type(" ")

    def tree_with_tab_cycle(self):
        """Exercise 19: three digits with Tab between, then a fourth Tab back to cell 1."""
        cell1, cell2, cell3 = LAYOUTS["tree"]["cells"]
        self.expect("run 1 exercise 19 picture",
                    lambda shot: all_of(exercise_picture(self.pictures, shot, 19),
                                        self.frame_shows(cell1)(shot)))
        digits = right_keys(19)
        self.type("\t".join(digits))
        self.expect("tree: three digits set, frame on cell 3, submit hint",
                    lambda shot: all_of(*[self.pictures.symbol(shot, *cell, digit)
                                          for cell, digit in zip((cell1, cell2, cell3), digits)],
                                        self.frame_shows(cell3)(shot),
                                        self.pictures.text(shot, *SUBMIT_HINT_START)))
        self.type("\t")
        x1, y1, x2, y2 = frame_box(cell3)
        self.expect("tree: Tab from cell 3 returns the frame to cell 1",
                    lambda shot: all_of(self.frame_shows(cell1)(shot),
                                        self.pictures.pixels(shot, box_points(x1, y1, x2, y2),
                                                             (0, 14))))
        self.type("\r")
        self.expect("run 1 exercise 19 praise and press-space prompt", self.verdict_shown(True),
                    VERDICT_TIMEOUT)
        self.type(" ")

    def results(self, run, errors):
        self.expect(f"run {run} results: {errors} wrong answers",
                    lambda shot: all_of(*[self.pictures.text(shot, *text)
                                          for text in results_texts(errors)]), SCREEN_TIMEOUT)

    def first_run(self):
        """Right and wrong answers: wrong in exercise 2 (single), 16 (chain, cell 2 wrong) and 23
        (tree, cells 1 and 2 right, cell 3 wrong): three errors, 87 per cent."""
        self.first_exercise()
        self.wrong_second_exercise()
        for number in range(3, 13):
            self.exercise(number, self.answer(number), True, 1)
        self.chain_with_tab()
        for number in range(14, 19):
            wrong = 1 if number == 16 else None
            self.exercise(number, self.answer(number, wrong), wrong is None, 1)
        self.tree_with_tab_cycle()
        for number in range(20, 25):
            wrong = 2 if number == 23 else None
            self.exercise(number, self.answer(number, wrong), wrong is None, 1)
        self.results(1, 3)

    def continue_prompt(self):
        self.type(" ")
        ok, prompt_shot, _ = self.expect(
            "continue prompt in colour 6",
            lambda shot: all_of(*[self.pictures.text(shot, *text) for text in CONTINUE_TEXTS]))
        self.program.key("Escape")
        time.sleep(0.5)
        if ok:
            self.expect("Esc at the continue prompt only beeps",
                        lambda shot: self.pictures.same(shot, prompt_shot, 0, 0, 639, 479), 0.3)
        self.checks.check("the program still runs after Esc at the continue prompt",
                          self.program.running())
        self.program.key("1")
        self.expect("\"1\" starts a new run at exercise 1 without the title",
                    lambda shot: all_of(exercise_picture(self.pictures, shot, 1),
                                        self.pictures.blank_row(shot, 9),
                                        self.pictures.blank_row(shot, 17),
                                        self.pictures.blank_row(shot, 18)))

    def second_run_and_goodbye(self):
        """A second run with every answer right gives 100 per cent: the error count of the first
        run does not carry over. Esc on its results screen says goodbye in colour 6."""
        for number in range(1, 25):
            self.exercise(number, self.answer(number), True, 2)
        self.results(2, 0)
        self.program.key("Escape")
        ok, shot, _ = self.expect(
            "Esc on the results screen: goodbye in colour 6, alone on the screen",
            lambda shot: all_of(self.pictures.text(shot, *GOODBYE, 6),
                                self.pictures.blank(shot, 0, 0, 639, 175),
                                self.pictures.blank(shot, 0, 192, 639, 479)))
        code = self.program.wait_exit(6.0)
        self.checks.check("the program ends after the goodbye tune with exit code 0", code == 0,
                          exit_description(code))
        self.program.stop()

    def terminated(self):
        """SIGTERM while the title waits for Space ends the program with exit code 0."""
        self.start()
        self.expect("second start: title press-space prompt",
                    lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), 10.0)
        self.program.process.send_signal(signal.SIGTERM)
        code = self.program.wait_exit(3.0)
        self.checks.check("SIGTERM ends the program with exit code 0", code == 0,
                          exit_description(code))
        self.program.stop()

    def run(self):
        try:
            self.title()
            self.first_run()
            self.continue_prompt()
            self.second_run_and_goodbye()
            self.terminated()
        finally:
            if self.program is not None:
                self.program.stop()
                output = self.program.output().strip()
                if output:
                    print(f"program output: {output}", flush=True)
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(WindowRun(*sys.argv[1:4]).run())
