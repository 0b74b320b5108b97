#!/usr/bin/env python3
"""The installed class server started from its menu entry, as a desktop starts it in a terminal:
its Exec line run as it stands, with a home folder of this check's own, so that everything is the
default (port 8080, every address, the user's data folder, the page installed beside it).

Run inside a network namespace of its own with only the loopback up (package.sh starts it with
`unshare --net`), where the default port is free and every address is the loopback's; every
request goes to 127.0.0.1.

Usage: tests/e2e/class_package.py DESKTOP_ENTRY PAGE_FOLDER
Checks: the entry's command is the installed server on the PATH; started, it prints the pupils'
and the teacher's addresses on the default port; it serves the installed page's files (its HTML pages with the class server's mark) byte for
byte; the teacher's page opens with the key and is refused without it or with a wrong one; a pupil
joins and an answer is confirmed and exported; the records are in the user's data folder; SIGHUP
(the terminal closed) ends the lesson. When the server fails (a data folder it cannot
make), the entry keeps the terminal open with its message until Enter is pressed.
"""
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

failures = []

# The class server's mark, by which the page knows that a class server served it: right after the
# head's opening tag of every HTML page it serves.
CLASS_MARK = b'\n<meta name="logic-trainer-class" content="">'


def served(page, name):
    """The installed file `name` as the class server serves it: HTML pages carry its mark."""
    with open(os.path.join(page, name), "rb") as installed:
        content = installed.read()
    if name.endswith(".html") and b"<head>" in content:
        head = content.index(b"<head>") + len(b"<head>")
        content = content[:head] + CLASS_MARK + content[head:]
    return content

def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def exec_line(entry):
    with open(entry, encoding="utf-8") as text:
        for line in text:
            if line.startswith("Exec="):
                return line[len("Exec="):].rstrip("\n")
    return ""


def get(url, data=None):
    """(status, content type, body); an HTTP error's status too."""
    try:
        with urllib.request.urlopen(url, data=data, timeout=10) as response:
            return response.status, response.headers.get("Content-Type", ""), response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type", ""), error.read()


def start(command, home, **options):
    environment = {key: value for key, value in os.environ.items() if key != "XDG_DATA_HOME"}
    environment["HOME"] = home
    return subprocess.Popen(command, env=environment, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, start_new_session=True,
                            **options)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    entry, page = sys.argv[1:3]
    command = shlex.split(exec_line(entry))
    check(bool(command), f"the menu entry has a command ({command})")
    # The entry's command names the server; it must be the installed one on the PATH.
    server = shutil.which("logic-trainer-class")
    check(server == "/usr/bin/logic-trainer-class", f"logic-trainer-class on the PATH ({server})")
    check(any("logic-trainer-class" in word for word in command),
          "the entry's command starts logic-trainer-class")

    with tempfile.TemporaryDirectory(prefix="class-package-") as home:
        process = start(command, home, stdin=subprocess.DEVNULL)
        lines, pupils, teacher = [], [], None
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and teacher is None:
            line = process.stdout.readline()
            if not line:
                break
            lines.append(line.rstrip("\n"))
            if line.startswith("pupils: "):
                pupils.append(line.split(" ", 1)[1].strip())
            if line.startswith("teacher: "):
                teacher = line.split(" ", 1)[1].strip()
        check(pupils == ["http://127.0.0.1:8080/"],
              f"started from its entry it serves every address on port 8080 ({lines[:4]})")
        if teacher is None:
            process.kill()
            print("\n".join(lines))
            return 1
        key = urllib.parse.parse_qs(urllib.parse.urlsplit(teacher).query)["key"][0]
        base = pupils[0]

        for name, content_type in (("index.html", "text/html"), ("index.js", "text/javascript"),
                                   ("index.wasm", "application/wasm")):
            status, served_type, body = get(base + name)
            same = body == served(page, name)
            check(status == 200 and served_type.startswith(content_type) and same,
                  f"{name}: the installed page's file, as {content_type} ({status}, {served_type})")
        status, _, body = get(base)
        check(status == 200 and body == served(page, "index.html"),
              "/ is the installed index.html")

        status, served_type, body = get(teacher)
        check(status == 200 and served_type.startswith("text/html") and b"<html" in body.lower(),
              f"the teacher's page opens with its key ({status})")
        status, _, _ = get(base + "teacher")
        check(status == 401, f"the teacher's page without the key: 401 ({status})")
        status, _, _ = get(base + "teacher?key=" + "0" * len(key))
        check(status == 403, f"the teacher's page with a wrong key: 403 ({status})")

        status, _, body = get(base + "class/join", urllib.parse.urlencode(
            {"name": "Маша Иванова"}).encode())
        check(status == 200, f"a pupil joins ({status})")
        session = json.loads(body)["session"] if status == 200 else ""
        record = {"session": session, "sequence": 1, "run": 1, "kind": "answer", "exercise": 13,
                  "stage": 3, "answer": "10", "expected": "11", "right": 0, "seconds": "6.5",
                  "early": 0}
        status, _, body = get(base + "class/record", urllib.parse.urlencode(record).encode())
        check(status == 200 and json.loads(body).get("confirmed") == 1,
              f"an answer is confirmed ({status} {body[:80]!r})")
        status, _, body = get(base + "teacher/export.csv?key=" + key)
        rows = body.decode("utf-8-sig").splitlines()[1:] if status == 200 else []
        check(len(rows) == 1 and rows[0].startswith('"Маша Иванова",1,13,3,10,11,0,6.5,'),
              f"the export holds the answer ({rows})")
        database = os.path.join(home, ".local/share/logic-trainer/class.sqlite")
        check(os.path.isfile(database), f"the records are in the user's data folder ({database})")

        os.killpg(process.pid, signal.SIGHUP)
        try:
            code = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            code = "still running"
        rest = process.stdout.read()
        # The terminal's hang-up reaches the whole group: the entry's shell ends by it, the server
        # ends its lesson and says so.
        check(code in (0, -signal.SIGHUP) and "ended; its records are kept in " + database in rest,
              f"the terminal closed (SIGHUP): the lesson ends ({code}, {rest[-150:]!r})")

        # A failure: the data folder cannot be made (the home folder is a file). The entry keeps
        # the terminal open with the message until Enter.
        not_a_folder = os.path.join(home, "file")
        open(not_a_folder, "w").close()
        process = start(command, not_a_folder, stdin=subprocess.PIPE)
        time.sleep(1.5)
        check(process.poll() is None, "after a failure the terminal stays open, waiting for Enter")
        try:
            output, _ = process.communicate("\n", timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
        check(process.returncode == 0 and "logic-trainer-class: " in output and "Enter" in output,
              f"its message shown, Enter closes it ({process.returncode}, {output!r})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
