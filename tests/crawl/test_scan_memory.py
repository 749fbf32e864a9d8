# SPDX-License-Identifier: MIT
"""korvel-cli --scan -j keeps what waits to be printed bounded by bytes:
a link split over two threads is in memory once, files scanned ahead of a
slow first one wait within a fixed amount (the rest in temporary files),
and a full temporary folder is said while nothing scanned is lost."""
import base64
import os
import shutil
import subprocess
import time

import pytest

MiB = 1 << 20
CLI = os.environ["KORVEL_CLI"]
# AddressSanitizer holds freed memory back: a peak says nothing there.
measures_memory = pytest.mark.skipif(bool(os.environ.get("KORVEL_SANITIZED")),
                                     reason="a sanitized build's memory peaks are its sanitizer's")


def wait_for(condition, what, seconds=120):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited {seconds} s for {what}")
        time.sleep(0.02)


def peak_memory(args, **kwargs):
    """The largest resident memory of a korvel-cli run, in bytes, and its status."""
    with subprocess.Popen([CLI, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs) as child:
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        return usage.ru_maxrss * 1024, child.returncode


def status_field(pid, name):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1]) * 1024
    raise KeyError(name)


@measures_memory
def test_a_long_link_split_over_two_threads_is_in_memory_once(tmp_path):
    link = "thunder://" + base64.b64encode(b"AA" + b"http://a.b/" + b"x" * (30 * MiB) + b"ZZ").decode()
    (tmp_path / "long.txt").write_text(link + "\n")
    one, status = peak_memory(["--scan", "-j", "1", "long.txt"], cwd=tmp_path)
    assert status == 0
    # Two jobs for one file: its links are found on one thread and read on another.
    two, status = peak_memory(["--scan", "-j", "2", "long.txt"], cwd=tmp_path)
    assert status == 0
    assert two <= one + 16 * MiB, f"-j 2 peaked at {two // MiB} MiB, -j 1 at {one // MiB} MiB"


LINKS_PER_FILE = 3000


def small_files(folder, count):
    """Files of a few thousand links each: somewhat less than a MiB of JSON
    lines apiece, what one file may hold in memory."""
    names = []
    line = "<a href=qqdl://aHR0cDovL2EuYi9jLnppcA==>c</a>\n" * LINKS_PER_FILE
    for i in range(count):
        name = f"f{i:03}.html"
        (folder / name).write_text(line)
        names.append(name)
    return names


class SlowFirst:
    """korvel-cli -j 3 scanning a pipe that stays silent, then `names`:
    the files after the first are scanned while the first holds the output."""

    def __init__(self, folder, names, command=()):
        self.fifo = folder / "first"
        os.mkfifo(self.fifo)
        self.child = subprocess.Popen([*command, CLI, "--scan", "--json", "-j", "3", "first", *names], cwd=folder,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def threads(self):
        return len(os.listdir(f"/proc/{self.child.pid}/task"))

    def finish(self):
        """Ends the first file (empty) and returns the run's status, output and warnings."""
        os.close(os.open(self.fifo, os.O_WRONLY))
        out, err = self.child.communicate(timeout=300)
        return self.child.returncode, out, err.decode()


@measures_memory
def test_files_scanned_ahead_of_a_slow_first_one_wait_in_bounded_memory(tmp_path):
    names = small_files(tmp_path, 80)
    run = SlowFirst(tmp_path, names)
    try:
        # The printing thread and the one that waits for the pipe are left
        # once the others have scanned every other file.
        wait_for(lambda: run.threads() == 2, "the files after the first to be scanned")
        peak = status_field(run.child.pid, "VmHWM")
    finally:
        status, out, err = run.finish()
    assert status == 0, err
    assert out.count(b"\n") == 80 * LINKS_PER_FILE
    # About 70 MiB of output waited; what it may take in memory is a MiB
    # for each job, and one file's own.
    alone, _ = peak_memory(["--scan", "--json", names[0]], cwd=tmp_path)
    assert peak <= alone + 3 * MiB + MiB + 24 * MiB, f"peaked at {peak // MiB} MiB, one file alone at {alone // MiB}"


def test_a_full_temporary_folder_is_said_and_nothing_scanned_is_lost(tmp_path):
    if not shutil.which("unshare"):
        pytest.skip("unshare (util-linux) is missing")
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "true"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip(f"no mount namespace here: {probe.stderr.decode().strip()}")
    names = small_files(tmp_path, 40)
    expected = subprocess.run([CLI, "--scan", "--json", "-j", "1", *names], cwd=tmp_path, capture_output=True, check=True)
    small = tmp_path / "small-tmp"
    small.mkdir()
    # A temporary folder of 2 MiB, in a mount namespace of its own.
    mount = f"mount -t tmpfs -o size=2m tmpfs '{small}' && TMPDIR='{small}' exec \"$@\""
    run = SlowFirst(tmp_path, names, ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", mount, "sh"])
    try:
        seen = f"/proc/{run.child.pid}/root{small}"
        wait_for(lambda: os.path.exists(seen) and os.statvfs(seen).f_bavail == 0, "the temporary folder to fill")
    finally:
        status, out, err = run.finish()
    assert status == 0, err
    assert f"warning: cannot write a temporary file in {small} (No space left on device)" in err, err
    assert out == expected.stdout
