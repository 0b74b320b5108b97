"""Sound devices for the end-to-end checks and the benchmark: a named pipe that SDL's disk driver
writes into, drained into one recording however often the program opens and closes its device;
whether the program holds the device open; and a private PulseAudio server of its own.
"""

import os
import select
import signal
import subprocess
import threading
import time


class PipeRecorder:
    """Copies everything written into a named pipe to a file, whoever opens the pipe and however
    often. Holding the pipe open for reading and writing itself, it never sees an end, and a
    writer's open never waits."""

    def __init__(self, fifo, path):
        os.mkfifo(fifo)
        self.fifo = fifo
        self.descriptor = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
        self.output = open(path, "wb")
        self.stopping = False
        self.thread = threading.Thread(target=self.copy, daemon=True)
        self.thread.start()

    def copy(self):
        while True:
            ready, _, _ = select.select([self.descriptor], [], [], 0.05)
            if ready:
                try:
                    data = os.read(self.descriptor, 1 << 16)
                except BlockingIOError:
                    data = b""
                self.output.write(data)
            elif self.stopping:
                return

    def stop(self):
        self.stopping = True
        self.thread.join()
        self.output.close()
        os.close(self.descriptor)


def holds_open(pid, path):
    """True while the process has `path` open (the sound device writing into the pipe)."""
    try:
        entries = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for entry in entries:
        try:
            if os.readlink(f"/proc/{pid}/fd/{entry}") == path:
                return True
        except OSError:
            continue
    return False


class PrivateSoundServer:
    """A PulseAudio server of its own, in a runtime directory of its own, with a null sink."""

    def __init__(self, work, name):
        self.directory = os.path.join(work, name)
        os.makedirs(self.directory)
        self.socket = os.path.join(self.directory, "native")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.directory, HOME=self.directory)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.log = open(os.path.join(self.directory, "server.log"), "wb")
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
             "--use-pid-file=no", "--log-target=stderr", "--load=module-null-sink",
             f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.socket) and time.monotonic() < deadline:
            time.sleep(0.02)
        self.ready = os.path.exists(self.socket)
        self.frozen = False

    def client_env(self):
        return {"PULSE_SERVER": f"unix:{self.socket}", "SDL_AUDIODRIVER": "pulseaudio"}

    def freeze(self):
        self.process.send_signal(signal.SIGSTOP)
        self.frozen = True

    def stop(self):
        if self.process.poll() is None:
            if self.frozen:
                self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
