#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""korvel-cli.exe writing into a pipe whose reader goes away, as
`korvel-cli.exe --scan big.txt | head -2` runs under wine: the pipe is a
Unix one, which wine reports closed as ERROR_PIPE_NOT_CONNECTED (Windows'
own pipes say ERROR_NO_DATA; windows_conventions_test.cpp has those).
Each mode must say `cannot write the output: Broken pipe` and end with
status 1, as the Linux korvel-cli does when SIGPIPE is ignored.

Usage: closed_pipe_test.py WINE KORVEL_CLI_EXE LINUX_KORVEL_CLI
"""
import pathlib
import signal
import subprocess
import sys
import tempfile

MESSAGE = b"korvel-cli: cannot write the output: Broken pipe\n"


def run_until_the_reader_goes(command, stdin_path, scratch):
    """Starts `command`, reads the start of its output, closes the pipe and
    returns its exit status and standard error."""
    err_path = scratch / "err"
    with open(stdin_path, "rb") as stdin, open(err_path, "wb") as err:
        child = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, stderr=err,
                                 preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        started = child.stdout.read(16)  # it has started writing
        child.stdout.close()  # and the reader goes away
        status = child.wait(timeout=300)
    return status, started, err_path.read_bytes()


def main():
    wine, windows_cli, linux_cli = sys.argv[1:4]
    failures = 0
    with tempfile.TemporaryDirectory(prefix="korvel-closed-pipe-") as folder:
        scratch = pathlib.Path(folder)
        lines = scratch / "lines.txt"
        lines.write_bytes(b"qqdl://YWJj\n" * 300_000)  # far more output than a pipe holds
        named = str(lines)
        modes = [["-t", "all"], ["--json"], ["--tolerant"], ["--scan"], ["--scan", named],
                 ["--scan", "-j", "2", named, named]]
        for mode in modes:
            for system, command in (("Windows", [wine, windows_cli]), ("Linux", [linux_cli])):
                status, started, err = run_until_the_reader_goes(command + mode, lines, scratch)
                if status != 1 or err != MESSAGE or not started:
                    failures += 1
                    print(f"{system}: korvel-cli {' '.join(mode)} | head: exit status {status}, "
                          f"output began {started!r}, standard error {err!r} (wanted status 1 and {MESSAGE!r})")
    if failures:
        sys.exit(1)
    print(f"a reader that goes away: status 1 and {MESSAGE.decode().strip()!r} in {len(modes)} modes, "
          "on Windows under wine and on Linux")


if __name__ == "__main__":
    main()
