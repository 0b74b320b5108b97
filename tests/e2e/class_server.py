#!/usr/bin/env python3
"""The class server end to end: the real program on the loopback address, driven with real HTTP
requests, the hostile ones included. Every request goes to 127.0.0.1 only.

Usage: tests/e2e/class_server.py BINARY
Checks its command line and its one-line failures, the page's files and nothing outside them
(whatever the path's spelling), joining and records (repeats harmless, bad ones refused with a 4xx
that changes nothing), the teacher's page and its key, live updates, the export, the rate, a
server killed with SIGKILL and started again (a new lesson, the same key, nothing lost), and a
taken port (the default one in a network namespace of its own, where this test can run as root).
"""
import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

BINARY = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else ""
HOST = "127.0.0.1"
FORM = {"Content-Type": "application/x-www-form-urlencoded"}
# The right outputs of the exercises, cell by cell, worked out from their circuits.
RIGHT = ["0", "0", "1", "1", "0", "1", "0", "1", "0", "0", "1", "1",
         "11", "01", "01", "01", "10", "10", "100", "101", "101", "001", "001", "110"]
failures = []
checks = 0


def check(condition, what):
    global checks
    checks += 1
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


# --- The server --------------------------------------------------------------------------------

class Server:
    """The program started on the loopback; its addresses from its first lines."""

    def __init__(self, data, page, *extra):
        self.process = subprocess.Popen(
            [BINARY, "--listen", HOST, "--data", data, "--page", page, *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.lines = []
        self.pupils = self.teacher = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.teacher is None:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line.rstrip("\n"))
            if line.startswith("pupils: "):
                self.pupils = line.split(" ", 1)[1].strip()
            if line.startswith("teacher: "):
                self.teacher = line.split(" ", 1)[1].strip()
        if self.teacher is None:
            raise RuntimeError("the server did not start: " + " / ".join(self.lines) +
                               self.process.stderr.read())
        self.port = urllib.parse.urlsplit(self.pupils).port
        self.key = urllib.parse.parse_qs(urllib.parse.urlsplit(self.teacher).query)["key"][0]
        # The QR code follows; read on in the background so that the pipe never fills.
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def request(self, method, target, body=None, headers=None):
        """A raw request: `target` is sent exactly as given. (status, headers, body bytes)."""
        connection = http.client.HTTPConnection(HOST, self.port, timeout=10)
        try:
            connection.putrequest(method, target, skip_accept_encoding=True)
            data = body.encode() if isinstance(body, str) else body
            for name, value in (headers or {}).items():
                connection.putheader(name, value)
            if data is not None:
                connection.putheader("Content-Length", str(len(data)))
            connection.endheaders(data)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def post(self, path, fields, headers=None):
        body = fields if isinstance(fields, (str, bytes)) else urllib.parse.urlencode(fields)
        return self.request("POST", path, body, {**FORM, **(headers or {})})

    def teacher_get(self, path, **parameters):
        query = urllib.parse.urlencode({"key": self.key, **parameters})
        return self.request("GET", path + "?" + query)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        return self.process.wait(timeout=10)


def answer_fields(session, sequence, exercise, answer, expected, run=1, seconds="4.5"):
    return {"session": session, "sequence": sequence, "run": run, "kind": "answer",
            "exercise": exercise, "stage": (exercise - 1) // 6 + 1, "answer": answer,
            "expected": expected, "right": int(answer == expected), "seconds": seconds,
            "early": 0}


def export_rows(server, **parameters):
    status, headers, body = server.teacher_get("/teacher/export.csv", **parameters)
    check(status == 200, "the export answers 200")
    check(body.startswith(b"\xef\xbb\xbf"), "the export starts with a byte-order mark")
    lines = body[3:].decode("utf-8").split("\r\n")
    return lines[0], [line for line in lines[1:] if line]


# --- The checks --------------------------------------------------------------------------------

def command_line(work):
    run = lambda *arguments: subprocess.run([BINARY, *arguments], capture_output=True, text=True,
                                            stdin=subprocess.DEVNULL, timeout=10)
    result = run("--help")
    check(result.returncode == 0 and "--port" in result.stdout and "--data" in result.stdout,
          "--help prints the options and exits 0")
    result = run("--version")
    check(result.returncode == 0 and result.stdout.startswith("logic-trainer-class "),
          "--version prints the version")
    for arguments in (["--bogus"], ["--port"], ["--port", "70000"], ["--port", "x"],
                      ["--listen", "school.example"], ["--listen", "::1"], ["--data"]):
        result = run(*arguments)
        check(result.returncode == 2 and len(result.stderr.splitlines()) == 1,
              f"{arguments}: one line and exit code 2")
    # Databases it cannot open or write: one clear line, exit code 1.
    plain_file = os.path.join(work, "plain-file")
    open(plain_file, "w").write("x")
    garbage = os.path.join(work, "garbage")
    os.mkdir(garbage)
    open(os.path.join(garbage, "class.sqlite"), "w").write("not a database " * 300)
    for data in (os.path.join(plain_file, "data"), garbage):
        result = run("--listen", HOST, "--port", "0", "--data", data,
                     "--page", os.path.join(work, "page"))
        lines = result.stderr.splitlines()
        check(result.returncode == 1 and len(lines) == 1 and data in lines[0],
              f"a database in {data} it cannot use: one line naming it, exit code 1 "
              f"(got {result.returncode}: {lines})")
    result = run("--listen", HOST, "--port", "0", "--data", os.path.join(work, "d0"),
                 "--page", os.path.join(work, "no-page"))
    check(result.returncode == 1 and len(result.stderr.splitlines()) == 1,
          "no page files: one line, exit code 1")


def page_files(server, secret):
    status, headers, body = server.request("GET", "/")
    check(status == 200 and b"the page" in body and
          headers.get("Content-Type", "").startswith("text/html"), "/ is the page's index.html")
    status, headers, _ = server.request("GET", "/page.js")
    check(status == 200 and headers.get("Content-Type", "").startswith("text/javascript"),
          "a script of the page, as a script")
    status, _, body = server.request("GET", "/icons/icon.png")
    check(status == 200 and body == b"\x89PNG-ish", "a file in a folder of the page")
    for target in ("/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E/secret.txt",
                   "/icons/../../secret.txt", "/icons/%2e%2e/%2e%2e/secret.txt",
                   "/..%2fsecret.txt", "/%2e%2e%2fsecret.txt", "/..\\secret.txt",
                   "/%2e%2e%5csecret.txt", "//secret.txt", "/./../secret.txt",
                   "/" + secret, "/" + secret.replace("/", "%2f"), "/etc/passwd",
                   "/%00", "/index.html%00.png", "/icons", "/icons/", "/.", "/..",
                   "../secret.txt", "http://" + HOST + "/../secret.txt"):
        status, _, body = server.request("GET", target)
        check(400 <= status < 500 and b"SECRET" not in body,
              f"{target}: refused with a 4xx (got {status})")


def pupils(server):
    status, _, body = server.request("GET", "/class/hello")
    check(status == 200 and json.loads(body).get("class") is True, "/class/hello says a class")
    status, _, body = server.post("/class/join", {"name": "Маша Иванова"},
                                  {"User-Agent": "Mozilla/5.0 (iPad; CPU OS 16_6 like Mac OS X)"})
    check(status == 200, "a pupil joins")
    masha = json.loads(body)["session"]
    check(re.fullmatch("[0-9a-f]{32}", masha) is not None, "the session is 128 bits in hex")

    def pupil_count():
        return len(json.loads(server.teacher_get("/teacher/state")[2])["pupils"])

    for name, why in (("<b>x</b>", "markup"), ("<img src=x onerror=alert(1)>", "markup"),
                      ("", "empty"), ("я" * 41, "41 letters"), (" Маша", "a leading space"),
                      ("Маша;DROP TABLE pupils", "a semicolon")):
        status, _, body = server.post("/class/join", {"name": name})
        check(status == 400 and b"error" in body, f"a name with {why} is refused with 400")
    for body, why in ((b"name=%ff%fe", "bad UTF-8"), (b"name=a&name=b", "a name twice"),
                      (b"name=%zz", "a bad escape"), (b"name=ok&x=1", "an unknown field")):
        status, _, _ = server.post("/class/join", body)
        check(status == 400, f"a join with {why} is refused with 400")
    status, _, _ = server.post("/class/join", "name=" + "a" * 10000)
    check(status == 413, f"an oversize body is refused with 413 (got {status})")
    check(pupil_count() == 1, "the refused joins added no pupil")

    # Records: each confirmed once committed, a repeat harmless.
    first = answer_fields(masha, 1, 1, "0", "0")
    status, _, body = server.post("/class/record", first)
    check(status == 200 and json.loads(body) == {"confirmed": 1, "repeat": False},
          "a record is confirmed")
    status, _, body = server.post("/class/record", first)
    check(status == 200 and json.loads(body) == {"confirmed": 1, "repeat": True},
          "the same record again is confirmed as a repeat")
    status, _, _ = server.post("/class/record", answer_fields(masha, 2, 13, "10", "11"))
    check(status == 200, "a wrong answer to a chain")
    status, _, _ = server.post("/class/record", answer_fields(masha, 3, 19, "100", "100"))
    check(status == 200, "a right answer to a tree")
    header, rows = export_rows(server)
    check(len(rows) == 3, f"three answers exported, the repeat once (got {len(rows)})")

    bad = [
        ({**first, "sequence": 9, "exercise": 25}, "exercise 25"),
        ({**first, "sequence": 9, "exercise": 0}, "exercise 0"),
        ({**first, "sequence": 9, "stage": 2}, "a stage not the exercise's"),
        ({**first, "sequence": 9, "answer": "01"}, "an answer of the wrong length"),
        ({**first, "sequence": 9, "answer": "x"}, "an answer not of 0 and 1"),
        ({**first, "sequence": 9, "expected": "1"}, "expected outputs not the exercise's"),
        ({**first, "sequence": 9, "right": 0}, "right not matching the answer"),
        ({**first, "sequence": 9, "seconds": "-3"}, "negative seconds"),
        ({**first, "sequence": 9, "seconds": "1e9"}, "seconds as an exponent"),
        ({**first, "sequence": 0}, "sequence 0"),
        ({**first, "sequence": 9, "kind": "drop"}, "an unknown kind"),
        ({**first, "sequence": 9, "session": "../../etc"}, "a session not a token"),
        ({**first, "sequence": 9, "extra": "1"}, "an unknown field"),
        ({"session": masha, "sequence": 9, "run": 1, "kind": "results", "percent": 50,
          "mark": 5}, "a mark the percent does not earn"),
        ({"session": masha, "sequence": 9, "run": 1, "kind": "results", "percent": 150,
          "mark": 5}, "percent 150"),
    ]
    for fields, why in bad:
        status, _, body = server.post("/class/record", fields)
        check(status == 400 and b"error" in body, f"a record with {why} is refused with 400")
    status, _, _ = server.post("/class/record", {**first, "sequence": 9,
                                                 "session": "f" * 32})
    check(status == 403, "a record of an unknown session is refused with 403")
    status, _, _ = server.post("/class/record", "session=" + masha + "&pad=" + "1" * 5000)
    check(status == 413, "an oversize record is refused with 413")
    # Requests of other shapes: other methods, a huge address or header, a chunked body too long.
    for method, target, body, headers, why in (
            ("PUT", "/class/join", "name=x", FORM, "PUT"),
            ("DELETE", "/class/join", None, {}, "DELETE"),
            ("PATCH", "/class/record", "x=1", FORM, "PATCH"),
            ("POST", "/", "name=x", FORM, "a post to the page"),
            ("POST", "/teacher/export.csv?key=" + server.key, "x=1", FORM,
             "a post to the export"),
            ("GET", "/" + "a" * 20000, None, {}, "an address of 20000 characters"),
            ("GET", "/", None, {"X-Big": "a" * 20000}, "a header of 20000 characters")):
        status, _, _ = server.request(method, target, body, headers)
        check(400 <= status < 500, f"{why}: a 4xx (got {status})")
    # The longest Range headers the library takes: it parses them with std::regex, which recurses
    # once per character; the worker's stack must hold that, and the server serves on.
    for ranges, why in (("bytes=0-1" + ",0-1" * 2020, "2021 ranges"),
                        ("bytes=" + ",  " * 2700 + "0-1", "8100 characters of separators")):
        try:
            status, _, _ = server.request("GET", "/index.html", None, {"Range": ranges})
            after, _, _ = server.request("GET", "/index.html")
        except OSError as error:
            status = after = f"no answer: {error}"
        check(status in (206, 416) and after == 200,
              f"a Range header of {why}: 206 or 416, and the server serves on (got {status}, {after})")
    connection = http.client.HTTPConnection(HOST, server.port, timeout=10)
    connection.request("POST", "/class/join", body=iter([b"name=" + b"a" * 6000]),
                       headers={**FORM, "Transfer-Encoding": "chunked"}, encode_chunked=True)
    status = connection.getresponse().status
    connection.close()
    check(status == 413, f"a chunked body too long: 413 (got {status})")
    _, rows_after = export_rows(server)
    check(rows_after == rows, "the refused records changed nothing")
    check(pupil_count() == 1, "the refused requests added no pupil")
    return masha


def teacher(server, masha):
    for path in ("/teacher", "/teacher/state", "/teacher/events", "/teacher/export.csv",
                 "/teacher/qr.svg"):
        status, _, body = server.request("GET", path)
        check(status == 401 and "Маша".encode() not in body, f"{path} without the key: 401")
        status, _, body = server.request("GET", path + "?key=" + "0" * 32)
        check(status == 403 and "Маша".encode() not in body, f"{path} with a wrong key: 403")
        status, _, _ = server.request("GET", path + "?key=" + server.key[:-1])
        check(status == 403, f"{path} with a key one digit short: 403")
    status, headers, body = server.teacher_get("/teacher")
    check(status == 200 and b"teacher.js" in body, "the teacher's page with its key")
    check("'self'" in headers.get("Content-Security-Policy", "") and
          headers.get("Referrer-Policy") == "no-referrer",
          "the teacher's page allows only its own scripts and sends no referrer")
    status, _, script = server.request("GET", "/teacher/teacher.js")
    check(status == 200 and b"textContent" in script and b"innerHTML" not in script and
          b"http" not in script.replace(b"http://www.w3.org/2000/svg", b""),
          "the teacher's script sets text only and fetches nothing from outside")
    status, headers, svg = server.teacher_get("/teacher/qr.svg")
    check(status == 200 and svg.startswith(b"<svg") and
          headers.get("Content-Type") == "image/svg+xml", "the QR code as a picture")
    status, _, body = server.teacher_get("/teacher/state")
    state = json.loads(body)
    row = state["pupils"][0]
    check(row["name"] == "Маша Иванова" and row["device"] == "tablet" and
          row["cells"] == "r" + "-" * 11 + "w" + "-" * 5 + "r" + "-" * 5,
          f"the pupil's row: name, device and cells ({row})")
    check(state["exercises"][12] == {"exercise": 13, "answers": 1, "right": 0,
                                     "medianSeconds": 4.5}, "the class's picture of exercise 13")

    # Live: an update with the new answer arrives within a second of its record.
    events = []
    connection = http.client.HTTPConnection(HOST, server.port, timeout=10)
    connection.request("GET", "/teacher/events?key=" + server.key)
    response = connection.getresponse()
    check(response.status == 200 and
          response.getheader("Content-Type", "").startswith("text/event-stream"),
          "the live updates are server-sent events")

    def read_events():
        try:
            for line in response:
                if line.startswith(b"data: "):
                    events.append((time.monotonic(), json.loads(line[6:])))
        except (OSError, ValueError, AttributeError):  # AttributeError: closed under it
            pass

    reader = threading.Thread(target=read_events, daemon=True)
    reader.start()
    time.sleep(0.5)
    sent = time.monotonic()
    server.post("/class/record", answer_fields(masha, 4, 2, "0", "0"))
    deadline = sent + 3
    seen = None
    while time.monotonic() < deadline and seen is None:
        for at, event in list(events):
            if event["pupils"] and event["pupils"][0]["cells"][1] == "r":
                seen = at
        time.sleep(0.02)
    check(seen is not None and seen - sent < 1.0,
          f"the live page has the new answer within a second "
          f"({'never' if seen is None else f'{seen - sent:.3f} s'})")
    connection.close()

    header, rows = export_rows(server)
    columns = header.split(",")
    for column in ("pupil", "run", "exercise", "answer", "expected", "right", "seconds", "lesson",
                   "time"):
        check(column in columns, f"the export has the column {column}")
    first = dict(zip(columns, rows[0].split(",")))
    check(first["pupil"] == '"Маша Иванова"' and first["exercise"] == "1" and
          first["answer"] == "0" and first["right"] == "1" and first["seconds"] == "4.5",
          f"the export's first row ({first})")
    status, _, _ = server.teacher_get("/teacher/export.csv", lesson="999")
    check(status == 404, "the export of a lesson that is not there: 404")


def rate(server):
    statuses = []
    retry_after = None
    for _ in range(300):
        status, headers, _ = server.request("GET", "/class/hello")
        statuses.append(status)
        if status == 429:
            retry_after = headers.get("Retry-After")
    check(429 in statuses and statuses[0] == 200, "a flood from one client is slowed with 429")
    check(retry_after is not None and retry_after.isdigit(), "429 says when to retry")
    time.sleep(1.5)
    status, _, _ = server.request("GET", "/class/hello")
    check(status == 200, "after a pause the client is served again")


def killed_and_restarted(work, page):
    data = os.path.join(work, "killed")
    server = Server(data, page, "--port", "0")
    _, _, body = server.post("/class/join", {"name": "Петя"})
    session = json.loads(body)["session"]
    for sequence in range(1, 25):
        if sequence <= 12:
            right = RIGHT[sequence - 1]
            fields = answer_fields(session, sequence, sequence, right, right)
        else:
            fields = {"session": session, "sequence": sequence, "run": 1, "kind": "leaving"}
        status, _, _ = server.post("/class/record", fields)
        if status != 200:
            check(False, f"record {sequence} before the kill was not confirmed ({status})")
    key = server.key
    server.stop(signal.SIGKILL)
    again = Server(data, page, "--port", "0")
    check(again.key == key, "the teacher's key is the same after a restart")
    # The live page's first update comes at once, before anything has changed in the lesson (not
    # at the next change, nor at the heartbeat 5 s on), timed once the restarted server answers:
    # its start (a thread pool made, which a sanitizer's build takes a while over) is not the
    # update's time.
    again.request("GET", "/class/hello")
    connection = http.client.HTTPConnection(HOST, again.port, timeout=10)
    opened = time.monotonic()
    connection.request("GET", "/teacher/events?key=" + again.key)
    response = connection.getresponse()
    first = response.readline()
    while first and not first.startswith(b"data: "):
        first = response.readline()
    waited = time.monotonic() - opened
    check(first.startswith(b"data: ") and waited < 1.0,
          f"the first live update comes at once ({waited:.3f} s)")
    connection.close()
    _, _, body = again.teacher_get("/teacher/state")
    state = json.loads(body)
    check(state["lesson"] == 2 and [each["id"] for each in state["lessons"]] == [1, 2],
          "the restart is lesson 2 and lesson 1 stays")
    _, rows = export_rows(again, lesson="1")
    expected_rows = 12
    check(len(rows) == expected_rows, f"every confirmed answer is there after SIGKILL "
                                      f"({len(rows)} of {expected_rows})")
    # The page's retry of a record confirmed before the kill is a repeat, not a second row.
    status, _, body = again.post("/class/record", answer_fields(session, 3, 3, RIGHT[2], RIGHT[2]))
    check(status == 200 and json.loads(body)["repeat"] is True,
          "a record resent after the restart is a repeat")
    check(again.stop() == 0, "SIGTERM ends the server with exit code 0")
    check(any("ended" in line for line in again.lines), "the server says the lesson ended")


def taken_port(work, page):
    holder = socket.socket()
    holder.bind((HOST, 0))
    holder.listen(1)
    port = holder.getsockname()[1]
    result = subprocess.run([BINARY, "--listen", HOST, "--port", str(port), "--data",
                             os.path.join(work, "taken"), "--page", page],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=10)
    line = result.stderr.strip()
    check(result.returncode == 1 and "taken" in line and re.search(r"--port \d+", line),
          f"a taken --port: exit 1, one line naming a free port ({line!r})")
    holder.close()
    # A start that did not serve is no lesson.
    server = Server(os.path.join(work, "taken"), page, "--port", "0")
    lessons = json.loads(server.teacher_get("/teacher/state")[2])["lessons"]
    check(len(lessons) == 1, f"the failed start left no lesson behind ({lessons})")
    server.stop()


def stopped_at_once(work, page):
    """SIGTERM right after the server has printed its addresses, before its loop may have begun:
    each start still ends, with exit code 0, within a few seconds."""
    ends = []
    for start in range(10):
        server = Server(os.path.join(work, "at-once"), page, "--port", "0")
        began = time.monotonic()
        server.process.send_signal(signal.SIGTERM)
        try:
            code = server.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.process.kill()
            server.process.wait()
            code = None
        ends.append((code, round(time.monotonic() - began, 2)))
    check(all(code == 0 for code, _ in ends),
          f"ten starts stopped by SIGTERM at once each end with exit code 0 within 5 s "
          f"(exit code, seconds: {ends})")


def read_only_data(work, page):
    """A records database on a folder that cannot be written (a read-only bind mount in a mount
    namespace of this test's own): one line, exit code 1."""
    if os.geteuid() != 0:
        print("skipped: the read-only folder's case needs root for a mount namespace of its own")
        return
    data = os.path.join(work, "read-only")
    server = Server(data, page, "--port", "0")
    server.stop()
    script = (f"mount --bind {data} {data} && mount -o remount,bind,ro {data} && "
              f"{BINARY} --listen {HOST} --port 0 --data {data} --page {page}")
    result = subprocess.run(["unshare", "--mount", "sh", "-c", script], capture_output=True,
                            text=True, stdin=subprocess.DEVNULL, timeout=30)
    lines = result.stderr.splitlines()
    check(result.returncode == 1 and len(lines) == 1 and data in lines[0],
          f"a database it cannot write: one line naming it, exit code 1 "
          f"(got {result.returncode}: {lines})")


def default_port_in_namespace(work, page):
    """The default port 8080 taken: in a network namespace of this test's own, so that no other
    program's 8080 is involved."""
    if os.geteuid() != 0:
        print("skipped: the default port's case needs root for a network namespace of its own")
        return
    script = (
        "ip link set lo up && python3 -c 'import socket,time; s=socket.socket(); "
        f"s.bind((\"{HOST}\", 8080)); s.listen(1); time.sleep(5)' >/dev/null 2>&1 & sleep 0.5; "
        f"timeout 3 {BINARY} --listen {HOST} --data {work}/ns --page {page}; true")
    result = subprocess.run(["unshare", "--net", "sh", "-c", script], capture_output=True,
                            text=True, stdin=subprocess.DEVNULL, timeout=30)
    check(re.search(r"port 8080 is taken; serving on port (\d+) instead", result.stdout) and
          re.search(r"pupils: http://127\.0\.0\.1:8081/", result.stdout),
          f"the default port taken: it says so and serves on a free one ({result.stdout[:200]!r}"
          f" {result.stderr[:200]!r})")


def main():
    if not os.access(BINARY, os.X_OK):
        print(__doc__)
        return 2
    with tempfile.TemporaryDirectory(prefix="class-server-") as work:
        page = os.path.join(work, "page")
        os.makedirs(os.path.join(page, "icons"))
        open(os.path.join(page, "index.html"), "w").write("<!DOCTYPE html><title>the page</title>")
        open(os.path.join(page, "page.js"), "w").write("'use strict';")
        open(os.path.join(page, "icons", "icon.png"), "wb").write(b"\x89PNG-ish")
        secret = os.path.join(work, "secret.txt")
        open(secret, "w").write("SECRET")
        os.symlink(secret, os.path.join(page, "link.txt"))

        command_line(work)
        server = Server(os.path.join(work, "data"), page, "--port", "0")
        check(any("\u2588" in line or "\u2580" in line for line in server.lines) or
              len(server.lines) >= 3, "the QR code is printed")
        status, _, body = server.request("GET", "/link.txt")
        check(status == 404 and b"SECRET" not in body, "a symbolic link in the page is not served")
        page_files(server, secret)
        masha = pupils(server)
        teacher(server, masha)
        rate(server)
        check(server.stop() == 0, "the server ends on SIGTERM with exit code 0")
        killed_and_restarted(work, page)
        taken_port(work, page)
        stopped_at_once(work, page)
        read_only_data(work, page)
        default_port_in_namespace(work, page)
    print(f"{checks - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
