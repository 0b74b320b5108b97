#!/usr/bin/env python3
"""A class under load: the real class server on the loopback and PUPILS simulated pupils answering
at a brisk pace for SECONDS, with the teacher's live page open. Not a test: it measures and prints.

Usage: tools/class_benchmark.py SERVER PUPILS [SECONDS] [PAGE_FOLDER]
  SERVER       build/logic-trainer-class
  PUPILS       how many pupils (30: a class; 300: a year group in a hall)
  SECONDS      how long they answer (600 unless given)
  PAGE_FOLDER  the page the server serves and each pupil loads first (build-web/page unless
               given; a one-file stand-in when that folder is missing)

Each pupil comes from an address of its own in 127.0.0.0/8 (every one of them the loopback), as
each pupil's device has its own on a school's network, so that the server's limit per client
applies to each pupil as it would there. The pupils join within the first 20 s: each loads the
page's files, joins with a name of its own and then answers the 24 exercises of a run, one every
2 to 4 s (85 % of them right), sends the run's results and starts the next run; at the end it
sends its leaving. Like the drill's own client, a pupil keeps each record until the server
confirms it and sends it again after a failure (pauses of 0.25 s doubling to 4 s) or as a 429 asks.

Measured:
  - records lost: every confirmed answer must be in the lesson's export exactly once;
  - the time to confirm a record (from its first sending to the confirmation): median, 99th
    percentile, worst;
  - the teacher's page's delay: from an answer's confirmation at the pupil to the first update of
    the teacher's live stream (/teacher/events) that shows it (an update that already showed it
    before the confirmation reached the pupil counts as 0);
  - the server's processor time (all its threads) over the answering as a share of one core, its
    peak memory (VmHWM) and the database's size; the benchmark's own processor share beside it.

It stops by itself: the pupils stop at SECONDS, the server is stopped with SIGTERM after the final
checks, and a hard limit of SECONDS + 120 s ends everything. Every connection is to 127.0.0.0/8.
"""
import asyncio
import csv
import io
import json
import os
import random
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The right outputs of the exercises, cell by cell, worked out from their circuits.
RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
         "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"]
JOIN_SPREAD = 20.0          # seconds over which the pupils join
PACE = (2.0, 4.0)           # seconds between two answers of a pupil
RIGHT_SHARE = 0.85          # share of right answers
REQUEST_TIMEOUT = 10.0      # a request that takes longer counts as failed and is sent again
PAGE_NAMES = ("index.html", "index.js", "index.wasm", "voice.wasm", "voice_worklet.js")


def mark_for_percent(percent):
    """The school mark a run's percentage earns (bands tested in order, both bounds inclusive)."""
    for lowest, highest, mark in ((95, 100, 5), (86, 94, 4), (50, 86, 3), (20, 49, 2),
                                  (0.01, 20, 1), (0, 0, 0)):
        if lowest <= percent <= highest:
            return mark
    return -1


def percentile(values, share):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


class Stats:
    def __init__(self):
        self.confirm_seconds = []     # per record, first sending to confirmation
        self.confirmed = {}           # (name, run, exercise) -> time of confirmation
        self.confirmed_records = 0    # every kind
        self.failures = 0             # requests that failed and were sent again
        self.throttled = 0            # 429 answers
        self.refused = []             # 4xx other than 429: a fault of the benchmark or the server
        self.page_bytes = 0
        self.seen = {}                # (name, run, exercise) -> time the teacher's stream showed it
        self.updates = 0
        self.update_bytes = 0


async def http(address, port, method, target, body=b"", source=None, headers=()):
    """One request on a connection of its own (Connection: close); (status, headers, body)."""
    reader, writer = await asyncio.open_connection(
        address, port, local_addr=(source, 0) if source else None)
    try:
        head = [f"{method} {target} HTTP/1.1", f"Host: {address}:{port}", "Connection: close",
                "User-Agent: Mozilla/5.0 (X11; Linux x86_64) class-benchmark"]
        head += list(headers)
        if body or method == "POST":
            head += ["Content-Type: application/x-www-form-urlencoded",
                     f"Content-Length: {len(body)}"]
        writer.write(("\r\n".join(head) + "\r\n\r\n").encode() + body)
        await writer.drain()
        status_line = await reader.readline()
        status = int(status_line.split()[1])
        fields = {}
        while (line := await reader.readline()) not in (b"\r\n", b""):
            name, _, value = line.decode("latin-1").partition(":")
            fields[name.strip().lower()] = value.strip()
        if "content-length" in fields:
            content = await reader.readexactly(int(fields["content-length"]))
        else:
            content = await reader.read()
        return status, fields, content
    finally:
        writer.close()


class Pupil:
    def __init__(self, number, server, stats, deadline):
        self.name = f"Ученик {number:03d}"
        # 127.1.X.Y: an address of its own on the loopback, away from 127.0.0.1.
        self.source = f"127.1.{number // 250}.{number % 250 + 1}"
        self.server, self.stats, self.deadline = server, stats, deadline
        self.session = None
        self.sequence = 0

    async def request(self, method, target, body=b""):
        return await asyncio.wait_for(
            http(self.server.address, self.server.port, method, target, body, self.source),
            REQUEST_TIMEOUT)

    async def until_done(self, method, target, body=b""):
        """Sends until a final answer: failures and 429s are waited out and sent again."""
        pause = 0.25
        while True:
            try:
                status, fields, content = await self.request(method, target, body)
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ValueError,
                    IndexError):
                self.stats.failures += 1
                await asyncio.sleep(pause)
                pause = min(4.0, pause * 2)
                continue
            if status == 429:
                self.stats.throttled += 1
                await asyncio.sleep(float(fields.get("retry-after", "1")))
                continue
            return status, content

    async def send(self, fields, key=None):
        self.sequence += 1
        body = urllib.parse.urlencode({"session": self.session, "sequence": self.sequence,
                                       **fields}).encode()
        started = time.monotonic()
        status, content = await self.until_done("POST", "/class/record", body)
        if status != 200:
            self.stats.refused.append((status, content[:200]))
            return
        confirmed = time.monotonic()
        self.stats.confirm_seconds.append(confirmed - started)
        self.stats.confirmed_records += 1
        if key:
            self.stats.confirmed[key] = confirmed

    async def run(self, start_delay):
        await asyncio.sleep(start_delay)
        for name in self.server.page_names:
            status, content = await self.until_done("GET", "/" + name)
            self.stats.page_bytes += len(content)
        status, content = await self.until_done(
            "POST", "/class/join", urllib.parse.urlencode({"name": self.name}).encode())
        if status != 200:
            self.stats.refused.append((status, content[:200]))
            return
        self.session = json.loads(content)["session"]
        run = 0
        while time.monotonic() < self.deadline:
            run += 1
            wrong = 0
            for exercise in range(1, 25):
                seconds = random.uniform(*PACE)
                if time.monotonic() + seconds >= self.deadline:
                    break
                await asyncio.sleep(seconds)
                expected = RIGHT[exercise - 1]
                right = random.random() < RIGHT_SHARE
                answer = expected if right else ("1" if expected[0] == "0" else "0") + expected[1:]
                wrong += not right
                await self.send({"run": run, "kind": "answer", "exercise": exercise,
                                 "stage": (exercise - 1) // 6 + 1, "answer": answer,
                                 "expected": expected, "right": int(right),
                                 "seconds": f"{seconds:.3f}", "early": 0},
                                key=(self.name, run, exercise))
            else:
                percent = (24 - wrong) * 100 // 24
                await self.send({"run": run, "kind": "results", "percent": percent,
                                 "mark": mark_for_percent(percent)})
                continue
            # A run left before its first answer is no run: the leaving is that of the last one.
            if exercise == 1 and run > 1:
                run -= 1
            break
        await self.send({"run": max(run, 1), "kind": "leaving"})


async def teacher_stream(server, stats, stop):
    """Reads the teacher's live stream and notes when each answer first shows in it."""
    reader, writer = await asyncio.open_connection(server.address, server.port)
    writer.write((f"GET /teacher/events?key={server.key} HTTP/1.1\r\n"
                  f"Host: {server.address}:{server.port}\r\n\r\n").encode())
    await writer.drain()
    while (line := await reader.readline()) not in (b"\r\n", b""):
        pass
    buffer = b""
    try:
        while not stop.is_set():
            size_line = await reader.readline()
            if not size_line:
                break
            size = int(size_line.strip() or b"0", 16)
            chunk = await reader.readexactly(size + 2)
            buffer += chunk[:-2]
            while b"\n\n" in buffer:
                event, buffer = buffer.split(b"\n\n", 1)
                now = time.monotonic()
                if not event.startswith(b"data: "):
                    continue
                stats.updates += 1
                stats.update_bytes += len(event)
                for pupil in json.loads(event[6:])["pupils"]:
                    for index, cell in enumerate(pupil["cells"]):
                        if cell != "-":
                            stats.seen.setdefault((pupil["name"], pupil["run"], index + 1), now)
    finally:
        writer.close()


class Server:
    def __init__(self, binary, data, page):
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1", "--port", "0", "--data", data, "--page", page],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, text=True)
        self.address = "127.0.0.1"
        self.port = self.key = self.lesson = None
        while self.key is None:
            line = self.process.stdout.readline()
            if not line:
                raise RuntimeError("the server did not start")
            if match := re.match(r"lesson (\d+),", line):
                self.lesson = match.group(1)
            if line.startswith("pupils: "):
                self.port = urllib.parse.urlsplit(line.split(" ", 1)[1].strip()).port
            if line.startswith("teacher: "):
                query = urllib.parse.urlsplit(line.split(" ", 1)[1].strip()).query
                self.key = urllib.parse.parse_qs(query)["key"][0]
        self.page_names = [name for name in PAGE_NAMES if os.path.isfile(os.path.join(page, name))]

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def status(self, name):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith(name + ":"):
                    return int(line.split()[1]) / 1024  # MB
        return float("nan")

    def threads(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))


async def measure(server, pupils, seconds, stats):
    random.seed(pupils)
    stop = asyncio.Event()
    stream = asyncio.create_task(teacher_stream(server, stats, stop))
    deadline = time.monotonic() + seconds
    cpu_start, wall_start = server.cpu_seconds(), time.monotonic()
    own_start = resource.getrusage(resource.RUSAGE_SELF)
    peak_threads = 0

    async def sample():
        nonlocal peak_threads
        while not stop.is_set():
            peak_threads = max(peak_threads, server.threads())
            await asyncio.sleep(1)

    sampler = asyncio.create_task(sample())
    crowd = [Pupil(number, server, stats, deadline) for number in range(pupils)]
    await asyncio.gather(*(pupil.run(random.uniform(0, JOIN_SPREAD)) for pupil in crowd))
    cpu_end, wall_end = server.cpu_seconds(), time.monotonic()
    own_end = resource.getrusage(resource.RUSAGE_SELF)
    # The last answers reach the teacher's stream within a few updates.
    for _ in range(50):
        if all(key in stats.seen for key in stats.confirmed):
            break
        await asyncio.sleep(0.2)
    stop.set()
    stream.cancel()
    sampler.cancel()
    await asyncio.gather(stream, sampler, return_exceptions=True)
    wall = wall_end - wall_start
    own = (own_end.ru_utime + own_end.ru_stime - own_start.ru_utime - own_start.ru_stime)
    return {"cpu": (cpu_end - cpu_start) / wall, "own_cpu": own / wall, "wall": wall,
            "threads": peak_threads}


def exported_answers(server):
    async def fetch():
        return await http(server.address, server.port, "GET",
                          f"/teacher/export.csv?key={server.key}&lesson={server.lesson}")
    status, _, content = asyncio.run(fetch())
    if status != 200:
        raise RuntimeError(f"the export answered {status}")
    rows = list(csv.DictReader(io.StringIO(content.decode("utf-8-sig"))))
    counts = {}
    for row in rows:
        key = (row["pupil"], int(row["run"]), int(row["exercise"]))
        counts[key] = counts.get(key, 0) + 1
    return counts


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    binary, pupils = os.path.abspath(sys.argv[1]), int(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
    page = sys.argv[4] if len(sys.argv) > 4 else "build-web/page"
    signal.signal(signal.SIGALRM, lambda *_: sys.exit("the benchmark ran past its hard limit"))
    signal.alarm(int(seconds) + 120)
    with open("/proc/loadavg") as loadavg:
        load_before = loadavg.read().split()[:3]
    with tempfile.TemporaryDirectory(prefix="class-benchmark-") as work:
        if not os.path.isfile(os.path.join(page, "index.html")):
            page = os.path.join(work, "page")
            os.makedirs(page)
            with open(os.path.join(page, "index.html"), "w") as stand_in:
                stand_in.write("<!DOCTYPE html><title>stand-in page</title>")
        server = Server(binary, os.path.join(work, "data"), page)
        stats = Stats()
        try:
            figures = asyncio.run(measure(server, pupils, seconds, stats))
            memory_peak = server.status("VmHWM")
            exported = exported_answers(server)
        finally:
            server.process.send_signal(signal.SIGTERM)
            server.process.wait(timeout=30)
        database = sum(os.path.getsize(os.path.join(work, "data", name))
                       for name in os.listdir(os.path.join(work, "data")))
    with open("/proc/loadavg") as loadavg:
        load_after = loadavg.read().split()[:3]

    lost = [key for key in stats.confirmed if exported.get(key, 0) == 0]
    twice = [key for key, count in exported.items() if count > 1]
    unknown = [key for key in exported if key not in stats.confirmed]
    delays = [max(0.0, stats.seen[key] - at) for key, at in stats.confirmed.items()
              if key in stats.seen]
    unseen = len(stats.confirmed) - len(delays)
    confirm = stats.confirm_seconds
    milliseconds = lambda value: f"{value * 1000:.1f} ms"
    print(f"pupils {pupils}, {figures['wall']:.0f} s of answering; {os.cpu_count()} processors, "
          f"load average {' '.join(load_before)} before, {' '.join(load_after)} after")
    print(f"page files loaded: {stats.page_bytes / 1e6:.1f} MB; records confirmed: "
          f"{stats.confirmed_records} ({len(stats.confirmed)} answers, "
          f"{stats.confirmed_records / figures['wall']:.1f} a second)")
    print(f"records lost: {len(lost)}; counted twice: {len(twice)}; exported but never "
          f"confirmed: {len(unknown)}; refused: {len(stats.refused)} {stats.refused[:3]}")
    print(f"requests sent again after a failure: {stats.failures}; answered 429: "
          f"{stats.throttled}")
    print(f"time to confirm: median {milliseconds(statistics.median(confirm))}, 99th percentile "
          f"{milliseconds(percentile(confirm, 0.99))}, worst {milliseconds(max(confirm))}")
    if delays:
        print(f"teacher's page delay: median {milliseconds(statistics.median(delays))}, 99th "
              f"percentile {milliseconds(percentile(delays, 0.99))}, worst "
              f"{milliseconds(max(delays))}; never shown: {unseen}; {stats.updates} updates, "
              f"{stats.update_bytes / max(1, stats.updates) / 1e3:.0f} KB each on average")
    else:
        print(f"teacher's page delay: no answer shown; {stats.updates} updates")
    print(f"server: {figures['cpu'] * 100:.1f} % of a core, peak memory {memory_peak:.1f} MB, "
          f"up to {figures['threads']} threads, database {database / 1e6:.1f} MB; the benchmark "
          f"itself {figures['own_cpu'] * 100:.1f} % of a core")
    return 1 if lost or twice or unknown or stats.refused else 0


if __name__ == "__main__":
    sys.exit(main())
