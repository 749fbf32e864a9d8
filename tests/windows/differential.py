#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""korvel-cli.exe under wine against the Linux korvel-cli, byte for byte:
the same standard output, standard error and exit status for every input
of the project's fixtures, fuzz seeds and benchmark data, in every mode.

Usage: differential.py WINE KORVEL_CLI_EXE LINUX_KORVEL_CLI SOURCE_DIR

Inputs: every line of every fuzz seed and fixture as one batch on standard
input; real-looking addresses and their thunder links, a 1 MiB link and a
1 MiB line of HTML from bench/make_bench_data.py; the same files scanned by
name and on standard input; and every line that can be a Windows argument
(valid UTF-8, no zero byte or line break) given as arguments, a few hundred
at a time.

One difference is Windows' own: the warning for a line that is no valid
UTF-8 names --ansi there, which governs how lines are read on Windows,
where Linux names -c.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

FORMS = [["-t", form] for form in ("all", "flashget", "qqdl", "thunder", "plain")]
CHARSETS = [[], ["-c", "gbk"], ["-c", "utf-8"]]
CONVERSIONS = [*FORMS, ["--json"], ["--tolerant"], ["--tolerant", "--json"], ["--tolerant", "-t", "plain"]]
SCANS = [["--scan"], ["--scan", "--json"], ["--scan", "-t", "all"], ["--scan", "-t", "thunder", "-c", "gbk"]]
NOT_UTF8_HINT = (b"which its links carry unchanged (-c says how they are shown)\n",
                 b"which its links carry unchanged (--ansi reads lines in the console's code page)\n")


class Differential:
    def __init__(self, wine, windows_cli, linux_cli):
        self.windows = [wine, windows_cli]
        self.linux = [linux_cli]
        self.runs = 0
        self.failures = []
        # wine reads its arguments from the terminal's charset: UTF-8 here.
        self.environment = dict(os.environ, LC_ALL="C.UTF-8")

    def same(self, what, arguments, input_bytes=b""):
        runs = [subprocess.run(cli + arguments, input=input_bytes, capture_output=True, env=self.environment,
                               check=False, timeout=600) for cli in (self.linux, self.windows)]
        self.runs += 1
        linux, windows = runs
        for field in ("returncode", "stdout", "stderr"):
            ours, theirs = getattr(windows, field), getattr(linux, field)
            if field == "stderr":
                theirs = theirs.replace(*NOT_UTF8_HINT)
            if ours != theirs:
                self.failures.append(f"{what}, {' '.join(arguments)[:200]}: {field} differs: "
                                     f"Windows {summary(ours)} | Linux {summary(theirs)}")
                return
        if linux.returncode not in (0, 1):
            self.failures.append(f"{what}, {' '.join(arguments)[:200]}: exit status {linux.returncode} on both")


def summary(value):
    if isinstance(value, int):
        return str(value)
    return f"{len(value)} bytes, {value[:160]!r}"


def as_arguments(lines):
    """The lines that a Windows program can be given as arguments."""
    for line in lines:
        if not line or b"\0" in line or b"\r" in line or line.startswith(b"-"):
            continue
        try:
            line.decode("utf-8")
        except UnicodeDecodeError:
            continue
        yield line.decode("utf-8")


def main():
    wine, windows_cli, linux_cli, source = sys.argv[1:5]
    source = pathlib.Path(source)
    if not os.access(linux_cli, os.X_OK):
        sys.exit(f"no Linux korvel-cli at {linux_cli}: build it first (make build)")
    files = sorted(path for path in (source / "fuzz" / "corpus").glob("*/*") if path.is_file())
    files += sorted((source / "tests" / "fixtures").iterdir())
    with tempfile.TemporaryDirectory(prefix="korvel-differential-") as scratch:
        subprocess.run([sys.executable, str(source / "bench" / "make_bench_data.py"), scratch, "20000", "1", "1"],
                       check=True, stdout=subprocess.DEVNULL)
        bench = [pathlib.Path(scratch) / name for name in ("addresses", "thunder", "huge.thunder", "line.html")]
        differential = Differential(wine, windows_cli, linux_cli)

        seeds = b"\n".join(path.read_bytes() for path in files)
        for charset in CHARSETS:
            for mode in CONVERSIONS:
                differential.same("every seed line", mode + charset, seeds)
        for path in bench[:3]:
            for mode in CONVERSIONS:
                differential.same(path.name, mode, path.read_bytes())
        names = [str(path) for path in files + bench]
        for mode in SCANS:
            differential.same("every file scanned by name", mode + ["--", *names])
            differential.same("the fixture page on standard input", mode, (source / "tests" / "fixtures" /
                                                                          "links_page.html").read_bytes())
        arguments = list(as_arguments(seeds.split(b"\n")))
        arguments += list(as_arguments(bench[0].read_bytes().split(b"\n")[:2000]))
        for start in range(0, len(arguments), 300):
            for mode in (["-t", "all"], ["--json"], ["--tolerant", "--json"]):
                differential.same(f"arguments {start + 1} to {start + 300}", mode + ["--", *arguments[start:start + 300]])

    for failure in differential.failures:
        print(failure)
    print(f"korvel-cli.exe against the Linux korvel-cli: {len(files) + len(bench)} files, {len(arguments)} arguments, "
          f"{differential.runs} runs of each")
    print(f"{differential.runs - len(differential.failures)} passed, {len(differential.failures)} failed")
    sys.exit(1 if differential.failures else 0)


if __name__ == "__main__":
    main()
