#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# korvel-cli at a terminal: each result shows as soon as its line is typed,
# before the input ends.  A real pseudo-terminal is korvel-cli's standard
# input and output, as when someone types at it.  With its messages there
# too, it first says what to type and how to end; with its input a pipe, it
# says nothing of the kind.
#
#   terminal_test.py KORVEL_CLI [--windows-console]
#
# With --windows-console, KORVEL_CLI is a Windows program run by wine, which
# makes a Windows console of the terminal, where Enter is CR.  Ctrl-Z then
# Enter ends a console's input on Windows, but wine's console passes no
# Ctrl-Z on from a terminal: there the program is ended once its result has
# shown (tests/windows/console_probe.cpp types Ctrl-Z into a console).
import os
import pty
import select
import subprocess
import sys
import termios
import time

cli = sys.argv[1]
windows_console = sys.argv[2:] == ["--windows-console"]
ENTER = b"\r" if windows_console else b"\n"

# Arguments, the line typed, and what must show before the input ends.
ROWS = [
    ([], b"abc\n", b"thunder://QUFhYmNaWg=="),
    (["-t", "qqdl"], b"a\n", b"qqdl://YQ=="),
    (["--tolerant", "-t", "plain"], b"qqdl://YWJj/\n", b"abc"),
    (["--json", "-t", "qqdl"], b"abc\n", b'"repairs":[]}'),
    (["--scan"], b"see qqdl://YWJj here\n", b"abc"),
]


def read_until(fd, wanted, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return seen, False
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the other end closed
            return seen, False
        if not chunk:
            return seen, False
        seen += chunk
    return seen, True


def terminal():
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[3] &= ~termios.ECHO  # what is typed is not shown back: only korvel-cli's output is read
    if windows_console:
        attributes[0] &= ~termios.ICRNL  # Enter stays CR until wine's console takes the terminal over
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    return master, slave


def end(child, master):
    """Ends the input typed at `master` (Ctrl-D; under wine, which passes no
    Ctrl-Z on, the program is ended) and returns the exit status."""
    if windows_console:
        child.kill()
        child.wait(timeout=60)
        return 0
    os.write(master, b"\x04")
    return child.wait(timeout=60)


failures = 0
for arguments, typed, wanted in ROWS:
    master, slave = terminal()
    child = subprocess.Popen([cli, *arguments], stdin=slave, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    os.write(master, typed.replace(b"\n", ENTER))
    seen, shown = read_until(master, wanted, 120)  # ends as soon as it shows
    status = end(child, master)
    rest, _ = read_until(master, b"\0", 0.2)
    os.close(master)
    if not shown or status != 0:
        failures += 1
        print(f"korvel-cli {' '.join(arguments)}: typed {typed!r}, saw {seen + rest!r} before the input ended "
              f"(wanted {wanted!r}), exit status {status}")

# The prompt: before anything is typed, on standard error, one line that
# says how the input ends on this system.
END_KEYS = b"Ctrl-Z then Enter ends" if windows_console else b"Ctrl-D ends"
PROMPTS = [
    ([], b"korvel-cli: type addresses or links, one per line; " + END_KEYS, b"qqdl://YWJj"),
    (["--scan"], b"korvel-cli: paste the text or HTML to find links in; " + END_KEYS, b"see qqdl://YWJj"),
]
for arguments, prompt, typed in PROMPTS:
    master, slave = terminal()
    child = subprocess.Popen([cli, "-t", "thunder", *arguments], stdin=slave, stdout=slave, stderr=slave)
    os.close(slave)
    seen, prompted = read_until(master, prompt, 120)
    os.write(master, typed + ENTER)
    more, converted = read_until(master, b"thunder://QUFhYmNaWg==", 120)
    status = end(child, master)
    os.close(master)
    if not prompted or not converted or status != 0 or (seen + more).count(b"korvel-cli:") != 1:
        failures += 1
        print(f"korvel-cli {' '.join(arguments)} at a terminal: saw {seen + more!r} (wanted the prompt {prompt!r} "
              f"once, then the link), exit status {status}")

# Input from a pipe: no prompt before the results, though the messages go
# to the terminal.
for arguments in ([], ["--scan"]):
    master, slave = terminal()
    child = subprocess.Popen([cli, "-t", "qqdl", *arguments], stdin=subprocess.PIPE, stdout=slave, stderr=slave)
    os.close(slave)
    child.stdin.write(b"qqdl://YWJj\n")
    child.stdin.close()
    seen, converted = read_until(master, b"qqdl://YWJj", 120)  # a prompt would come before it
    status = child.wait(timeout=60)
    os.close(master)
    if not converted or status != 0 or b"korvel-cli:" in seen:
        failures += 1
        print(f"korvel-cli {' '.join(arguments)} < pipe: the terminal showed {seen!r}, exit status {status}")

if failures:
    sys.exit(1)
print("korvel-cli at a terminal: every result showed before the input ended; the prompt showed there alone")
