#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""korvel-cli.exe in a real console: wine makes one of a pseudo-terminal
(its console host turns the screen into terminal output, as a window would
show it), console_probe.exe runs in it, runs korvel-cli.exe in the same
console and reads the console's screen back (see console_probe.cpp).  This
checks that the terminal shows the characters too.

Usage: console_test.py WINE CONSOLE_PROBE_EXE KORVEL_CLI_EXE
"""
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time

ESCAPES = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")
MOVES_RIGHT = re.compile(rb"\x1b\[([0-9]*)C")  # the console host's way of writing blanks


def run_in_terminal(command, seconds):
    """Runs `command` on a new pseudo-terminal of 50 rows and 160 columns;
    returns its exit status and what it showed there, without escapes."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 0, 0))
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    shown = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not select.select([master], [], [], 0.5)[0]:
            if child.poll() is not None:
                break
            continue
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        shown += chunk
    try:
        status = child.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        child.kill()
        status = "killed at the deadline"
    os.close(master)
    shown = MOVES_RIGHT.sub(lambda move: b" " * int(move.group(1) or 1), shown)
    text = ESCAPES.sub(b"", shown).decode("utf-8", errors="replace").replace("\r", "")
    return status, re.sub(r"\n{3,}", "\n\n", text)


def main():
    wine, probe, cli = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="korvel-console-") as scratch:
        windows_scratch = "Z:" + scratch.replace("/", "\\")
        status, shown = run_in_terminal([wine, probe, cli, windows_scratch], 120)
    print(shown)
    if status != 0:
        sys.exit(f"console_probe ended with {status}")
    if not re.search(r"^\d+ passed, 0 failed", shown, re.MULTILINE):
        sys.exit("console_probe printed no summary")
    # What the terminal showed of the first case's screen: the characters.
    if "\u4E2D\u6587" not in shown or "caf\u00E9" not in shown:
        sys.exit("the terminal did not show 中文 and café")


if __name__ == "__main__":
    main()
