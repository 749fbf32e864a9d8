# SPDX-License-Identifier: MIT
"""korvel-crawl on a local Dask cluster of two worker processes: part files
equal to korvel-cli's output; a worker killed in the middle of a file; a
damaged file; a run interrupted and started again."""
import array
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import termios
import threading
import time

import pytest
from conftest import scan

CRAWL = [sys.executable, os.environ["KORVEL_CRAWL"]]
FILES = ["crawl.warc.gz", "crawl-plain.warc", "crawl.warc.zst"]


def crawl(out, *inputs, cwd, wait=True, **popen):
    """Runs korvel-crawl in a process group of its own (its cluster's
    processes with it, so that stop() ends them all)."""
    process = subprocess.Popen([*CRAWL, "--workers", "2", "-o", str(out), *inputs], cwd=cwd, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, start_new_session=True, **popen)
    if not wait:
        return process
    stdout, stderr = process.communicate(timeout=600)
    return process.returncode, stdout.decode(), stderr.decode()


def stop(process):
    """Ends a korvel-crawl that is still running, with its cluster's processes
    (the workers are the children of a server that korvel-crawl started)."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def wait_for(condition, seconds=240):
    """Waits for `condition` to hold, long enough for a busy machine."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited too long")
        time.sleep(0.02)


def summary_line(stderr):
    """korvel-crawl's summary line; Dask's warnings may stand beside it, its log may not."""
    assert " - INFO - " not in stderr, stderr
    lines = [line for line in stderr.splitlines() if line.startswith("korvel-crawl: ") and " files, " in line]
    assert len(lines) == 1, stderr
    return lines[0]


def parts(out):
    with open(out / "summary.json", encoding="utf-8") as f:
        summary = json.load(f)
    return summary, {entry["file"]: (out / "parts" / entry["part"]).read_bytes() for entry in summary["parts"]
                     if entry["part"]}


def without_times(summary):
    return {key: value for key, value in summary.items() if key not in ("seconds", "mb_per_s")}


def test_parts_hold_what_korvel_cli_prints_and_a_damaged_file_is_reported(cli, warcs, tmp_path):
    folder, expected = warcs
    inputs = FILES + ["member-cut.warc.gz", "missing.warc"]
    status, stdout, stderr = crawl(tmp_path / "out", *inputs, cwd=folder)
    assert status == 1, stderr
    assert stdout == ""
    summary, found = parts(tmp_path / "out")
    for name in FILES + ["member-cut.warc.gz"]:
        assert found[name] == scan(cli, "--json", name, cwd=folder)[1], name
    failures = {failure["file"]: failure["messages"] for failure in summary["failures"]}
    assert sorted(failures) == ["member-cut.warc.gz", "missing.warc"]
    offset = expected["damage"]["member-cut.warc.gz"]["offset"]
    assert f"byte offset {offset}: gzip member is corrupt" in " ".join(failures["member-cut.warc.gz"])
    assert "cannot read it" in failures["missing.warc"][0]
    assert summary["files"] == 5
    assert summary["links"] == sum(part.count(b"\n") for part in found.values())
    # Not on a terminal: one summary line.
    line = summary_line(stderr)
    assert line.startswith("korvel-crawl: 5 files, ") and "2 failed" in line, stderr


def test_stale_files_of_an_earlier_cluster_are_no_concern(warcs, tmp_path):
    # A worker of an earlier run on the machine, killed, left its lock and
    # folder in the temporary folder's dask-worker-space.
    folder, _ = warcs
    temporary = tmp_path / "tmp"
    space = temporary / "dask-worker-space"
    (space / "worker-stale").mkdir(parents=True)
    (space / "worker-stale.dirlock").write_text("")
    status, _, stderr = crawl(tmp_path / "out", *FILES, cwd=folder, env={**os.environ, "TMPDIR": str(temporary)})
    assert status == 0, stderr
    assert summary_line(stderr).startswith("korvel-crawl: 3 files, ")
    assert "stale lock" not in stderr and "purging" not in stderr, stderr
    # The workers kept their files in the run's own folder, gone with it:
    # the shared one, which a cluster there would have purged, is as it was.
    assert sorted(os.listdir(temporary)) == ["dask-worker-space"]
    assert sorted(os.listdir(space)) == ["worker-stale", "worker-stale.dirlock"]


def reader_of(path):
    """The process other than this one that has `path` open, or None."""
    for pid in filter(str.isdigit, os.listdir("/proc")):
        if int(pid) == os.getpid():
            continue
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}") == str(path):
                    return int(pid)
        except OSError:
            continue
    return None


def gone(pid):
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def test_a_worker_killed_in_the_middle_of_a_file(cli, warcs, tmp_path):
    folder, _ = warcs
    work = tmp_path / "in"
    shutil.copytree(folder, work)
    data = (work / "crawl.warc.gz").read_bytes()
    os.remove(work / "crawl.warc.gz")
    os.mkfifo(work / "crawl.warc.gz")  # the task reads it while the test writes

    def unread(fifo):
        count = array.array("i", [0])
        fcntl.ioctl(fifo, termios.FIONREAD, count)
        return count[0]

    def feed():
        # One handle throughout: the task run again opens the pipe while it
        # is still open for writing, and reads the file whole from its start.
        with open(work / "crawl.warc.gz", "wb") as fifo:  # waits for a worker to open it
            fifo.write(data[:len(data) // 2])
            fifo.flush()
            wait_for(lambda: unread(fifo) == 0)
            reader = reader_of(work / "crawl.warc.gz")
            os.kill(reader, signal.SIGKILL)  # the worker, in the middle of the file
            wait_for(lambda: gone(reader))
            wait_for(lambda: reader_of(work / "crawl.warc.gz") not in (None, reader))
            fifo.write(data)

    process = crawl(tmp_path / "out", *FILES, cwd=work, wait=False)
    try:
        feed()
        stdout, stderr = process.communicate(timeout=600)
    finally:
        stop(process)
    assert process.returncode == 0, stderr.decode()
    summary, found = parts(tmp_path / "out")
    for name in FILES:
        assert found[name] == scan(cli, "--json", name, cwd=folder)[1], name
    assert summary["failures"] == []
    assert not [name for name in os.listdir(tmp_path / "out" / "parts") if name.endswith(".tmp")]


@pytest.mark.parametrize("how", [signal.SIGINT, signal.SIGTERM])
def test_an_interrupted_run_goes_on_where_it_stopped(cli, warcs, tmp_path, how):
    folder, _ = warcs
    work = tmp_path / "in"
    shutil.copytree(folder, work)
    os.rename(work / "crawl.warc.zst", work / "held.warc.zst")
    os.mkfifo(work / "crawl.warc.zst")  # never written: its task waits until the run is stopped
    process = crawl(tmp_path / "out", *FILES, cwd=work, wait=False)
    try:
        parts_folder = tmp_path / "out" / "parts"
        wait_for(lambda: parts_folder.exists() and len([n for n in os.listdir(parts_folder) if n.endswith(".jsonl")]) == 2)
        finished = {name: os.stat(tmp_path / "out" / "parts" / name).st_mtime_ns
                    for name in os.listdir(tmp_path / "out" / "parts") if name.endswith(".jsonl")}
        assert len(finished) == 2
        process.send_signal(how)
        _, stderr = process.communicate(timeout=600)
    finally:
        # A worker still waiting on the pipe is let go.
        threading.Thread(target=lambda: open(work / "crawl.warc.zst", "wb").close(), daemon=True).start()
        stop(process)
    assert process.returncode == 130, stderr.decode()
    assert "interrupted with 2 of 3 files done" in stderr.decode()
    assert not (tmp_path / "out" / "summary.json").exists()

    os.remove(work / "crawl.warc.zst")
    os.rename(work / "held.warc.zst", work / "crawl.warc.zst")
    status, _, stderr = crawl(tmp_path / "out", *FILES, cwd=work)
    assert status == 0, stderr
    for name, mtime in finished.items():  # not scanned again
        assert os.stat(tmp_path / "out" / "parts" / name).st_mtime_ns == mtime
    status, _, stderr = crawl(tmp_path / "whole", *FILES, cwd=work)
    assert status == 0, stderr
    resumed, resumed_parts = parts(tmp_path / "out")
    whole, whole_parts = parts(tmp_path / "whole")
    assert without_times(resumed) == without_times(whole)
    assert resumed_parts == whole_parts


def test_inputs_from_globs_and_a_list(cli, warcs, tmp_path):
    folder, _ = warcs
    # Each file once however it is spelled; a name that is no UTF-8 scanned
    # as korvel-cli scans it.
    odd_name = os.path.join(os.fsencode(tmp_path), b"caf\xe9.warc")
    shutil.copyfile(folder / "crawl-plain.warc", odd_name)
    (tmp_path / "list").write_text("crawl-plain.warc\n\ncrawl.warc.gz\n./crawl.warc.zst\n")
    status, _, stderr = crawl(tmp_path / "out", "crawl.warc.*", "-l", str(tmp_path / "list"), odd_name, cwd=folder)
    assert status == 0, stderr
    summary, found = parts(tmp_path / "out")
    shown_odd_name = odd_name.decode("utf-8", "replace")
    assert [entry["file"] for entry in summary["parts"]] == ["crawl-plain.warc", "crawl.warc.gz", "./crawl.warc.zst",
                                                             shown_odd_name]
    assert summary["files"] == 4 and summary["links"] == sum(entry["links"] for entry in summary["parts"])
    assert found[shown_odd_name] == scan(cli, "--json", odd_name)[1]


def test_version_and_verbose(cli, warcs, tmp_path):
    version = subprocess.run([cli, "--version"], capture_output=True, text=True, check=True).stdout.split()[-1]
    shown = subprocess.run([*CRAWL, "--version"], capture_output=True, text=True, check=True).stdout
    assert shown == f"korvel-crawl {version}\n"
    # --verbose lets Dask's own log through.
    folder, _ = warcs
    status, _, stderr = crawl(tmp_path / "out", "--verbose", FILES[0], cwd=folder)
    assert status == 0, stderr
    assert " - INFO - " in stderr, stderr
