#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# korvel-cli's completion in bash itself: an interactive bash in a
# pseudo-terminal loads the completion file, a command line is typed with TAB,
# and the words that bash then runs are checked (the line is run as the
# arguments of printf, so quoting and a '/' after a directory show).  Without
# bash-completion, then with it where it is installed.
#
#   completion_in_bash.py COMPLETION_FILE
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

completion = os.path.abspath(sys.argv[1])
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# What is typed (TAB where "\t" stands), what the completion puts after it,
# and the words bash must run.
ROWS = [
    ("korvel-cli --scan wi\t", "th\\ space.html", ["korvel-cli", "--scan", "with space.html"]),
    ("korvel-cli --scan su\t", "b/", ["korvel-cli", "--scan", "sub/"]),
    ("korvel-cli --scan sub/pa\t", "ge\\ one.txt", ["korvel-cli", "--scan", "sub/page one.txt"]),
    ("korvel-cli -t thunder < wi\t", "th\\ space.html", ["korvel-cli", "-t", "thunder"]),
    ("korvel-cli --to th\t", "under", ["korvel-cli", "--to", "thunder"]),
]
# Long enough for a busy machine: each wait ends as soon as what it waits for shows.
SECONDS = 60


def read_until(fd, wanted, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    return seen


def run(folder, setup):
    master, slave = pty.openpty()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TERM": "dumb", "INPUTRC": "/dev/null"}
    shell = subprocess.Popen(["bash", "--norc", "--noprofile", "-i"], stdin=slave, stdout=slave, stderr=slave,
                             cwd=folder, env=env, start_new_session=True)
    os.close(slave)
    failures = 0
    # READY is written split in the command, so that only bash's output of it matches.
    os.write(master, (setup + f"source '{completion}'; PS1='$ '; echo REA\"\"DY\n").encode())
    if b"READY\r\n" not in read_until(master, b"READY\r\n", SECONDS):
        print("bash did not start")
        return 1
    for number, (typed, completed, words) in enumerate(ROWS):
        before, _, _ = typed.partition("\t")
        os.write(master, before.encode())
        read_until(master, before[-8:].encode(), SECONDS)  # echoed: readline has it
        os.write(master, b"\t")
        read_until(master, completed.encode(), SECONDS)  # bash completed it
        # Ctrl-A, then the line becomes the arguments of printf; "< file" stays a redirection.
        marker = f"ROW{number}"
        os.write(master, f"\x01printf '<%s>' {marker} ".encode() + b"\n")
        wanted = (f"<{marker}>" + "".join(f"<{w}>" for w in words)).encode()
        seen = read_until(master, wanted, SECONDS)
        if wanted not in seen:
            failures += 1
            print(f"{typed!r}: bash ran other words than {words}; the terminal showed:\n{seen.decode(errors='replace')}")
    os.write(master, b"exit\n")
    try:
        shell.wait(timeout=10)
    except subprocess.TimeoutExpired:
        shell.kill()
    os.close(master)
    return failures


with tempfile.TemporaryDirectory() as folder:
    open(os.path.join(folder, "with space.html"), "w").close()
    os.mkdir(os.path.join(folder, "sub"))
    open(os.path.join(folder, "sub", "page one.txt"), "w").close()
    failures = run(folder, "")
    if os.path.exists(BASH_COMPLETION):
        failures += run(folder, f"source '{BASH_COMPLETION}'; ")
    else:
        print("(bash-completion is not installed: checked without it)")
if failures:
    sys.exit(1)
print("bash completion in bash: every command line as expected")
