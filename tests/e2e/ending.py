"""The program ends on request whatever its sound server and its standard descriptors do.

- A private PulseAudio server stopped with SIGSTOP before the program starts: the title still
  shows, and the program is gone within 1 s of SIGTERM.
- The same server stopped while the title tune plays (the device open) or after the device has
  closed in the silence after it: Esc, the goodbye tune, and the program is gone within 1 s after
  the goodbye tune's wait returns.
- Standard error closed, no sound device: the program ends within 1 s of the end of its input,
  and within 1 s of SIGTERM.
- Descriptors 0, 1 and 2 all closed: standard input becomes /dev/null, which carries no keys, so
  the program waits at the title and is gone within 1 s of SIGTERM; so it is with only 1 and 2
  closed.
- No sound server and no sound card (SDL left to choose): one line names the missing server. A
  sound server that ends after the title tune: one line says it was lost, the drill goes on.
- A session bus whose daemon is stopped: the title comes within 4 s, with one line that says so,
  and Esc (after the goodbye tune) and SIGTERM each end the program within 1 s.
- A thread that cannot be started (pthread_create made to fail through a preloaded shim): each of
  the program's own threads ends it at once with one line and exit code 1; SDL's audio thread
  leaves it silent, with one line.
- Very few descriptors (a limit of 7 to 12): whatever the program manages, no library's own line
  reaches standard error.
- The X server killed under the running drill, each time a virtual X server of the check's own:
  while the title tune plays (the sound device open), at the waiting title, in an exercise's
  answer loop, and while full screen is toggled back and forth; at the title and while toggling
  also under a window manager (openbox). Each time the program is gone within 1 s with exit code
  1 (no crash), one line says the connection to that display was lost, and it ended by its own
  end: a preloaded shim sees no _Exit and no exit() with Xlib on the stack, and a sound device
  open at the loss closed after it.
- A Wayland compositor (weston, shown on the check's X server) killed under the drill on SDL's Wayland driver, while the
  title tune plays and at the waiting title: gone within 1 s with exit code 1 and one line that
  says the connection to that display was lost (SDL reports the loss as a quit, as it does a
  closed window), and the sound device open at the loss closed after it.
Every line the program writes starts with its name.

Usage: ending.py BINARY DISPLAY WORK_DIRECTORY
"""

import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from end_to_end import (GOODBYE, PRESS_SPACE_TITLE, Checks, Pictures, Screen, display_env,
                        exit_description, find_program_window, load_font)
from sound_devices import PrivateSoundServer

LIMIT = 1.0  # seconds from a request to the process gone
GOODBYE_WAIT = 1057 * 2048 / 1193180  # the goodbye tune's wait, about 1.81 s
PREFIX = "logic-trainer: "


class Run:
    """The program with chosen standard descriptors closed; its output, if any, in a log."""

    def __init__(self, binary, display, log_path, pid_file, env, close=(), stdin_pipe=True,
                 descriptors=None, window_keys=False):
        self.log_path = log_path
        log = open(log_path, "wb")
        closed = tuple(close)

        def close_descriptors():
            for descriptor in closed:
                os.close(descriptor)
            if descriptors:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))

        self.started = time.monotonic()
        # Without the pipe, an empty file: its end ends the program after the title tune. With
        # the window's keys, /dev/null, which carries none.
        empty = None if stdin_pipe or window_keys else tempfile.TemporaryFile()
        stdin = subprocess.DEVNULL if window_keys else subprocess.PIPE if stdin_pipe else empty
        self.process = subprocess.Popen(
            [binary], stdin=stdin,
            stdout=log, stderr=log, env=display_env(display, env), start_new_session=True,
            preexec_fn=close_descriptors if closed or descriptors else None)
        log.close()
        if empty is not None:
            empty.close()
        with open(pid_file, "a", encoding="ascii") as pids:
            pids.write(f"{self.process.pid}\n")

    def write(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def gone_within(self, seconds):
        """(exit code or None, seconds waited)."""
        start = time.monotonic()
        try:
            code = self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            code = None
        return code, time.monotonic() - start

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        if self.process.stdin:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass

    def output(self):
        with open(self.log_path, "rb") as log:
            return log.read().decode("utf-8", "replace")


class LosableXServer:
    """A virtual X server of one check's own, on a free display number, with a window manager on
    it when one is named; lose() kills it under whatever runs on it."""

    def __init__(self, work, name, pid_file, window_manager=None):
        self.log = open(os.path.join(work, f"{name}-xvfb.log"), "wb")
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write,), stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True)
        os.close(write)
        with open(pid_file, "a", encoding="ascii") as pids:
            pids.write(f"{self.process.pid}\n")
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read], [], [], 0.1)
            if ready:
                chunk = os.read(read, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read)
        self.display = f":{number.decode().strip()}" if number.strip() else None
        self.manager = None
        self.managed = window_manager is None
        if self.display and window_manager:
            self.manager = subprocess.Popen([window_manager], env=display_env(self.display),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
            with open(pid_file, "a", encoding="ascii") as pids:
                pids.write(f"{self.manager.pid}\n")
            self.managed = self.wait_for_manager()

    def wait_for_manager(self, timeout=10.0):
        """True once a window manager announces itself on the root window."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = subprocess.run(["xprop", "-root", "-display", self.display,
                                    "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
            if "window id" in found.stdout:
                return True
            time.sleep(0.05)
        return False

    def lose(self):
        """Kills the X server at once (as a crash would): every connection to it breaks."""
        self.process.kill()
        self.process.wait()

    def stop(self):
        for process in (self.manager, self.process):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        self.log.close()


class Ending:
    def __init__(self, binary, display, work):
        self.binary = binary
        self.display = display
        self.work = work
        self.pictures = Pictures(load_font(binary))
        self.screen = Screen(display, self.pictures, work)
        self.checks = Checks()
        self.pids = os.path.join(work, "pids")
        self.runs = 0

    def start(self, name, env, display=None, **options):
        self.runs += 1
        return Run(self.binary, display or self.display,
                   os.path.join(self.work, f"{self.runs:02d}-{name}.log"), self.pids, env, **options)

    def title_shown(self, name, timeout=10.0, screen=None):
        screen = screen or self.screen
        ok, detail, shot, _ = screen.wait(
            lambda shot: self.pictures.text(shot, *PRESS_SPACE_TITLE), timeout)
        if not ok:
            detail += f" (shot {screen.keep(shot, name)})"
        self.checks.check(f"{name}: the title shows", ok, detail)
        return ok

    def lines_named(self, name, run):
        lines = [line for line in run.output().splitlines() if line.strip()]
        bad = [line for line in lines if not line.startswith(PREFIX)]
        self.checks.check(f"{name}: every line on standard error starts with the program's name",
                          not bad, "; ".join(bad)[:300])
        return lines

    def gone(self, name, run, limit, what):
        code, waited = run.gone_within(limit + 2.0)
        self.checks.check(f"{name}: gone {waited:.2f} s after {what} (limit {limit:.2f} s)",
                          code is not None and waited <= limit, exit_description(code))
        return code

    # --- A frozen sound server ---------------------------------------------------------------

    def frozen_at_start(self):
        name = "server frozen at start"
        server = PrivateSoundServer(self.work, "pulse-start")
        try:
            if not self.checks.check(f"{name}: the private sound server runs", server.ready):
                return
            server.freeze()
            run = self.start("frozen-start", server.client_env())
            try:
                if self.title_shown(name):
                    time.sleep(0.3)
                    run.process.send_signal(signal.SIGTERM)
                    self.gone(name, run, LIMIT, "SIGTERM")
            finally:
                run.stop()
            lines = self.lines_named(name, run)
            self.checks.check(f"{name}: one line says the sound system does not answer",
                              any("does not answer" in line for line in lines), "; ".join(lines))
        finally:
            server.stop()

    def frozen_before_escape(self, freeze_after, when):
        name = f"server frozen {when}, then Esc"
        server = PrivateSoundServer(self.work, f"pulse-escape-{freeze_after}")
        try:
            if not self.checks.check(f"{name}: the private sound server runs", server.ready):
                return
            run = self.start("frozen-escape", server.client_env())
            try:
                if self.title_shown(name):
                    time.sleep(freeze_after)
                    server.freeze()
                    time.sleep(max(0.0, 1.5 - freeze_after))
                    run.write(b"\x1b")
                    ok, detail, shot, _ = self.screen.wait(
                        lambda shot: self.pictures.text(shot, *GOODBYE, 6), 5.0)
                    # The goodbye shows just before its tune starts; the shot may come a little
                    # after that, which only makes the measured time look shorter by as much.
                    shown = shot.taken
                    if self.checks.check(f"{name}: the goodbye shows", ok, detail):
                        code, _ = run.gone_within(GOODBYE_WAIT + LIMIT + 2.0)
                        after = time.monotonic() - shown - GOODBYE_WAIT
                        self.checks.check(
                            f"{name}: gone {after:.2f} s after the goodbye tune's wait "
                            f"(limit {LIMIT:.2f} s)", code == 0 and after <= LIMIT,
                            exit_description(code))
            finally:
                run.stop()
            self.lines_named(name, run)
        finally:
            server.stop()

    # --- Closed standard descriptors ---------------------------------------------------------

    def stderr_closed(self):
        silent = {"SDL_AUDIODRIVER": "no-such-driver"}
        name = "standard error closed, no sound device"
        run = self.start("stderr-closed-input", silent, close=(2,))
        try:
            if self.title_shown(name):
                time.sleep(1.2)  # past the title tune: the prompt waits for a key
                run.close_input()
                code = self.gone(name, run, LIMIT, "the end of its input")
                self.checks.check(f"{name}: exit code 0 at the end of input", code == 0,
                                  exit_description(code))
        finally:
            run.stop()
        run = self.start("stderr-closed-term", silent, close=(2,))
        try:
            if self.title_shown(name + ", SIGTERM"):
                run.process.send_signal(signal.SIGTERM)
                self.gone(name, run, LIMIT, "SIGTERM")
        finally:
            run.stop()

    def all_closed(self):
        silent = {"SDL_AUDIODRIVER": "dummy"}
        name = "descriptors 0, 1 and 2 closed"
        run = self.start("all-closed", silent, close=(0, 1, 2))
        try:
            # Standard input becomes /dev/null, which carries no keys: the title waits for the
            # window's keys, and SIGTERM ends it.
            if self.title_shown(name):
                time.sleep(1.5)  # past the title tune, where a read of the input would end it
                self.checks.check(f"{name}: still at the title after its tune", run.process.poll()
                                  is None, exit_description(run.process.poll()))
                run.process.send_signal(signal.SIGTERM)
                self.gone(name, run, LIMIT, "SIGTERM")
        finally:
            run.stop()
        name = "descriptors 1 and 2 closed"
        run = self.start("out-closed", silent, close=(1, 2))
        try:
            if self.title_shown(name):
                run.process.send_signal(signal.SIGTERM)
                self.gone(name, run, LIMIT, "SIGTERM")
        finally:
            run.stop()

    # --- What the lines say of the sound -------------------------------------------------------

    def sound_lines(self, name, run, expected):
        lines = self.lines_named(name, run)
        self.checks.check(f"{name}: one line, which says \"{expected}\"",
                          len(lines) == 1 and expected in lines[0], "; ".join(lines)[:300])

    def no_sound_server(self):
        """SDL left to choose its driver, with no sound server to reach and no sound card that
        opens: the line names the missing sound server, not the card's driver."""
        name = "no sound server and no sound card"
        run = self.start("no-sound-server", {
            "SDL_AUDIODRIVER": "", "PULSE_SERVER": f"unix:{self.work}/no-such-server",
            "AUDIODEV": "no-such-card"})
        try:
            if self.title_shown(name):
                run.write(b"\x1b")
                self.gone(name, run, GOODBYE_WAIT + LIMIT, "Esc")
        finally:
            run.stop()
        self.sound_lines(name, run, "no sound server")

    def sound_server_lost(self):
        """The sound server ends after the title tune: the next sound finds it gone, and the line
        says so; the drill goes on silently and Esc ends it."""
        name = "the sound server lost after the title tune"
        server = PrivateSoundServer(self.work, "pulse-lost")
        try:
            if not self.checks.check(f"{name}: the private sound server runs", server.ready):
                return
            run = self.start("server-lost", {"SDL_AUDIODRIVER": "",
                                             "PULSE_SERVER": f"unix:{server.socket}"})
            try:
                if self.title_shown(name):
                    time.sleep(1.0)  # the device closes in the silence after the tune
                    server.stop()
                    run.write(b" ")  # the first exercise
                    time.sleep(0.5)
                    run.write(b"\r")  # an early Enter: the warning's tune
                    time.sleep(1.5)
                    self.checks.check(f"{name}: the drill goes on", run.process.poll() is None,
                                      exit_description(run.process.poll()))
                    run.write(b"\x1b")
                    self.gone(name, run, GOODBYE_WAIT + LIMIT, "Esc")
            finally:
                run.stop()
            self.sound_lines(name, run, "the sound server was lost; going on silently")
        finally:
            server.stop()

    # --- A session bus that does not answer ---------------------------------------------------

    def stopped_session_bus(self):
        """A session bus whose daemon is stopped (SIGSTOP) takes connections and never answers:
        the title still comes within a few seconds, and Esc and SIGTERM end the program."""
        if shutil.which("dbus-daemon") is None:
            self.checks.check("dbus-daemon is installed (scripts/setup.sh installs it)", False)
            return
        socket = os.path.join(self.work, "session-bus")
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                   f"--address=unix:path={socket}"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, start_new_session=True)
        with open(self.pids, "a", encoding="ascii") as pids:
            pids.write(f"{daemon.pid}\n")
        try:
            address = daemon.stdout.readline().decode().strip()
            if not self.checks.check("a private session bus runs", address.startswith("unix:"),
                                     address):
                return
            daemon.send_signal(signal.SIGSTOP)
            bus = {"DBUS_SESSION_BUS_ADDRESS": address, "SDL_AUDIODRIVER": "dummy"}
            for ending in ("Esc", "SIGTERM"):
                name = f"the session bus stopped, then {ending}"
                run = self.start(f"bus-{ending}", bus)
                try:
                    if not self.title_shown(name, 4.0):
                        continue
                    if ending == "Esc":
                        run.write(b"\x1b")
                        self.gone(name, run, GOODBYE_WAIT + LIMIT, "Esc")
                    else:
                        run.process.send_signal(signal.SIGTERM)
                        self.gone(name, run, LIMIT, "SIGTERM")
                finally:
                    run.stop()
                lines = self.lines_named(name, run)
                self.checks.check(f"{name}: one line says the session bus does not answer",
                                  len(lines) == 1 and "session message bus does not answer"
                                  in lines[0], "; ".join(lines)[:300])
        finally:
            daemon.send_signal(signal.SIGCONT)
            daemon.terminate()
            daemon.wait()

    # --- Threads that cannot start ----------------------------------------------------------

    SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
/* Fails the FAIL_THREAD-th call of pthread_create as a process out of threads would. */
int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) {
  static int calls;
  static int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  if (!real) real = (int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*))
      dlsym(RTLD_NEXT, "pthread_create");
  const char* fail = getenv("FAIL_THREAD");
  if (fail && ++calls == atoi(fail)) return EAGAIN;
  return real(t, a, f, arg);
}
"""

    def shim(self, name, source_text, what):
        """Builds a preloadable shim from C source once; its path, or None when it does not
        build."""
        shim = os.path.join(self.work, f"{name}.so")
        if os.path.exists(shim):
            return shim
        source = os.path.join(self.work, f"{name}.c")
        with open(source, "w", encoding="ascii") as out:
            out.write(source_text)
        built = subprocess.run(["cc", "-shared", "-fPIC", source, "-o", shim, "-ldl"],
                               capture_output=True, text=True)
        if not self.checks.check(f"the {what} shim builds", built.returncode == 0,
                                 built.stderr[-300:]):
            return None
        return shim

    def thread_failures(self):
        shim = self.shim("fail_thread", self.SHIM, "thread-failure")
        if shim is None:
            return
        # The first three threads are the program's own (the wake-up's, the sound device thread's,
        # the tone player's); the fourth is SDL's audio thread, started when the title tune opens
        # the device.
        cases = [(number, f"the program's thread {number}", 1, "cannot start a thread")
                 for number in (1, 2, 3)] + [(4, "SDL's audio thread", 0, "no sound device")]
        for number, which, expected_code, words in cases:
            name = f"{which} cannot start"
            run = self.start(f"thread-{number}", {"SDL_AUDIODRIVER": "dummy",
                                                  "FAIL_THREAD": str(number),
                                                  "LD_PRELOAD": shim}, stdin_pipe=False)
            try:
                code, _ = run.gone_within(5.0)
            finally:
                run.stop()
            lines = self.lines_named(name, run)
            self.checks.check(f"{name}: exit code {expected_code}, one line saying so",
                              code == expected_code and len(lines) == 1 and words in lines[0],
                              f"{exit_description(code)}; {'; '.join(lines)}")

    def few_descriptors(self):
        for limit in (7, 8, 10, 12):
            name = f"at most {limit} descriptors"
            run = self.start(f"descriptors-{limit}", {}, stdin_pipe=False, descriptors=limit)
            try:
                code, _ = run.gone_within(6.0)
            finally:
                run.stop()
            self.checks.check(f"{name}: ends with exit code 0 or 1", code in (0, 1),
                              exit_description(code))
            self.lines_named(name, run)

    # --- The X server lost ------------------------------------------------------------------

    END_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
/* Notes in END_LOG, with the monotonic clock's time, when the sound device opens and closes and
   when _Exit or exit is called, and whether Xlib is on the stack then (a return from main calls
   exit inside the C library, unseen). */
static void note(const char* what) {
  const char* path = getenv("END_LOG");
  if (!path) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[96];
  int length = snprintf(line, sizeof line, "%s %ld.%09ld\n", what, (long)now.tv_sec, now.tv_nsec);
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)length) < 0) {}
  close(fd);
}
static const char* where(void) {
  void* frames[64];
  int count = backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname && strstr(info.dli_fname, "libX11"))
      return "-inside-Xlib";
  }
  return "";
}
static void noteEnd(const char* what) {
  char line[48];
  snprintf(line, sizeof line, "%s%s", what, where());
  note(line);
}
typedef unsigned (*Open)(const char*, int, const void*, void*, int);
typedef void (*Close)(unsigned);
typedef void (*End)(int);
unsigned SDL_OpenAudioDevice(const char* device, int capture, const void* desired, void* obtained,
                             int changes) {
  Open real = (Open)dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
  unsigned id = real(device, capture, desired, obtained, changes);
  if (id != 0) note("opened");
  return id;
}
void SDL_CloseAudioDevice(unsigned device) {
  Close real = (Close)dlsym(RTLD_NEXT, "SDL_CloseAudioDevice");
  note("closed");
  real(device);
}
void _Exit(int status) {
  End real = (End)dlsym(RTLD_NEXT, "_Exit");
  noteEnd("_Exit");
  real(status);
  abort();
}
void exit(int status) {
  End real = (End)dlsym(RTLD_NEXT, "exit");
  noteEnd("exit");
  real(status);
  abort();
}
"""

    def end_shim(self):
        return self.shim("end_notes", self.END_SHIM, "end-notes")

    @staticmethod
    def end_notes(path):
        """The end-notes shim's notes: (what, monotonic time) in order."""
        if not os.path.exists(path):
            return []
        with open(path, encoding="ascii") as log:
            return [(what, float(at)) for what, at in
                    (line.split() for line in log if line.strip())]

    def gone_after_loss(self, name, run):
        """Checks that the program ends with exit code 1 within the limit of its display's loss."""
        code, waited = run.gone_within(LIMIT + 2.0)
        self.checks.check(f"{name}: gone {waited:.2f} s after the loss with exit code 1 "
                          f"(limit {LIMIT:.2f} s)",
                          code == 1 and waited <= LIMIT, exit_description(code))

    def says_display_lost(self, name, run, display):
        """Checks that the program's one line says that the connection to `display` was lost."""
        lines = self.lines_named(name, run)
        expected = f"the connection to the display {display} was lost"
        self.checks.check(f"{name}: one line, which says \"{expected}\"",
                          len(lines) == 1 and lines[0] == PREFIX + expected,
                          "; ".join(lines)[:300])

    def display_lost(self, when, window_manager=None):
        """Kills the X server under the drill at the moment `when` names."""
        name = f"the X server lost {when}" + (f" under {window_manager}" if window_manager else "")
        shim = self.end_shim()
        if shim is None:
            return
        server = LosableXServer(self.work, f"x-{self.runs + 1:02d}", self.pids, window_manager)
        try:
            if not self.checks.check(f"{name}: its X server runs", server.display is not None and
                                     server.managed, server.display or "no display"):
                return
            notes = os.path.join(self.work, f"end-{self.runs + 1:02d}.log")
            toggling = when == "while full screen is toggled"
            run = self.start("display-lost", {"SDL_AUDIODRIVER": "dummy", "LD_PRELOAD": shim,
                                              "END_LOG": notes},
                             display=server.display, window_keys=toggling)
            screen = Screen(server.display, self.pictures, self.work)
            toggles = None
            try:
                if window_manager:
                    # Shots of the root window under a window manager come in another pixel
                    # format: the window's showing is waited for, then the title's time.
                    shown = find_program_window(server.display, run.process.pid) is not None
                    if not self.checks.check(f"{name}: the window shows", shown):
                        return
                    time.sleep(1.0)
                elif not self.title_shown(name, screen=screen):
                    return
                if when == "at the waiting title":
                    time.sleep(1.5)  # the tune over, and the device closed in its silence
                elif when == "in an answer loop":
                    run.write(b" ")  # the first exercise; its answer frame flickers
                    time.sleep(0.8)
                elif toggling:
                    toggles = subprocess.Popen(
                        ["xdotool", "key", "--delay", "40"] + ["alt+Return"] * 12,
                        env=display_env(server.display), stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
                    time.sleep(0.25)
                lost_at = time.monotonic()
                server.lose()
                self.gone_after_loss(name, run)
            finally:
                run.stop()
                if toggles is not None:
                    toggles.kill()
                    toggles.wait()
            self.says_display_lost(name, run, server.display)
            events = self.end_notes(notes)
            # The program's own end may leave a sound device still closing behind with _Exit.
            self.checks.check(f"{name}: ended by the program's own end (no _Exit, no exit() "
                              "from inside Xlib)",
                              not any(what.endswith("-inside-Xlib") for what, _ in events),
                              str(events))
            if when == "while the title tune plays":
                before = [what for what, at in events if at < lost_at]
                self.checks.check(f"{name}: the sound device, open at the loss, closed after it",
                                  before[-1:] == ["opened"] and any(
                                      what == "closed" and at >= lost_at for what, at in events),
                                  str(events))
        finally:
            server.stop()

    # --- The Wayland compositor lost --------------------------------------------------------

    def compositor_lost(self, when):
        """Kills a Wayland compositor of the check's own (weston, its output a window on the
        check's X server) under the drill, on
        SDL's Wayland driver: SDL reports the lost connection as a quit, as it does a closed
        window, and the program must tell the two apart."""
        name = f"the Wayland compositor lost {when}"
        shim = self.end_shim()
        if shim is None:
            return
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.work)
        os.chmod(runtime, 0o700)
        socket = "wayland-ending"
        log = open(os.path.join(self.work, f"weston-{self.runs + 1:02d}.log"), "wb")
        weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--width=640", "--height=480",
             f"--socket={socket}", "--idle-time=0"],
            env={**display_env(self.display), "XDG_RUNTIME_DIR": runtime}, stdout=log,
            stderr=subprocess.STDOUT, start_new_session=True)
        with open(self.pids, "a", encoding="ascii") as pids:
            pids.write(f"{weston.pid}\n")
        try:
            # Ready once its socket is there and its shell runs.
            def ready():
                with open(log.name, "rb") as said:
                    return (os.path.exists(os.path.join(runtime, socket)) and
                            b"desktop-shell" in said.read())
            deadline = time.monotonic() + 20
            while not ready() and time.monotonic() < deadline:
                time.sleep(0.05)
            if not self.checks.check(f"{name}: weston runs", ready()):
                return
            time.sleep(1.0)  # its first frame
            notes = os.path.join(self.work, f"end-{self.runs + 1:02d}.log")
            run = self.start("compositor-lost", {
                "SDL_AUDIODRIVER": "dummy", "SDL_VIDEODRIVER": "wayland", "XDG_RUNTIME_DIR": runtime,
                "WAYLAND_DISPLAY": socket, "LD_PRELOAD": shim, "END_LOG": notes})

            def events():
                return self.end_notes(notes)
            try:
                # The title tune opens the sound device once the window shows; it closes in the
                # silence after the tune.
                wanted = ["opened"] if when == "while the title tune plays" else ["opened", "closed"]
                deadline = time.monotonic() + 10
                while ([what for what, _ in events()][:len(wanted)] != wanted and
                       time.monotonic() < deadline and run.process.poll() is None):
                    time.sleep(0.02)
                seen = [what for what, _ in events()]
                if not self.checks.check(f"{name}: the drill runs, its sound device "
                                         + ("open" if len(wanted) == 1 else "opened and closed"),
                                         seen[:len(wanted)] == wanted and run.process.poll() is None,
                                         f"{seen}; {run.output()[-200:]}"):
                    return
                if len(wanted) == 2:
                    time.sleep(0.3)
                lost_at = time.monotonic()
                weston.kill()
                weston.wait()
                self.gone_after_loss(name, run)
            finally:
                run.stop()
            self.says_display_lost(name, run, socket)
            if when == "while the title tune plays":
                noted = events()
                self.checks.check(f"{name}: the sound device, open at the loss, closed after it",
                                  any(what == "closed" and at >= lost_at for what, at in noted),
                                  str(noted))
        finally:
            if weston.poll() is None:
                weston.kill()
                weston.wait()
            log.close()

    def run(self):
        if shutil.which("pulseaudio"):
            self.frozen_at_start()
            self.frozen_before_escape(0.3, "while the title tune plays")
            self.frozen_before_escape(1.5, "after the device closed")
        else:
            self.checks.check("pulseaudio is installed (scripts/setup.sh installs it)", False)
        self.no_sound_server()
        if shutil.which("pulseaudio"):
            self.sound_server_lost()
        self.stopped_session_bus()
        self.stderr_closed()
        self.all_closed()
        self.thread_failures()
        self.few_descriptors()
        for when in ("while the title tune plays", "at the waiting title", "in an answer loop",
                     "while full screen is toggled"):
            self.display_lost(when)
        if shutil.which("openbox"):
            for when in ("at the waiting title", "while full screen is toggled"):
                self.display_lost(when, "openbox")
        else:
            self.checks.check("openbox is installed (scripts/setup.sh installs it)", False)
        if shutil.which("weston"):
            for when in ("while the title tune plays", "at the waiting title"):
                self.compositor_lost(when)
        else:
            self.checks.check("weston is installed (scripts/setup.sh installs it)", False)
        return self.checks.summary()


if __name__ == "__main__":
    sys.exit(Ending(*sys.argv[1:4]).run())
