# SPDX-License-Identifier: MIT
"""korvel-crawl: the links in a crawl's files, scanned on a Dask cluster.

One task per input file (a web archive, compressed or not, or any text),
each writing korvel-cli --scan --json's lines for its file into a part file
of its own (OUT/parts/, written under a temporary name and renamed when
whole, so that a task run twice after a lost worker leaves one copy), then
OUT/summary.json from the parts' counts.  A run started again with the same
OUT scans only the files that have no part yet.  Where the cluster is:
--scheduler ADDRESS for a running `dask scheduler`; without it, a local
cluster of worker processes on this machine.
"""
import argparse
import glob
import hashlib
import json
import logging
import os
import shutil
import signal
import sys
import tempfile
import time
import uuid

__all__ = ["main", "scan_file"]

PROGRAM = "korvel-crawl"


# ---- The task, on a worker ---------------------------------------------------

def _shown(name):
    """A file name as the summary and messages show it: UTF-8, a byte that
    is no UTF-8 (os.fsdecode made it a surrogate) shown as U+FFFD."""
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def _write_whole(path, data):
    """Writes `data` to `path` under a temporary name first, then renames it."""
    temporary = f"{path}.{uuid.uuid4().hex}.tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def scan_file(name, path, part):
    """Scans the file at `path` (named `name` in the lines, as given) into
    the part file `part`; its counts go beside it (part + ".json"), written
    before the part is renamed into place, so a part that exists is whole
    and counted.  Returns the counts; a file that cannot be read gives its
    error, and no part."""
    from korvel.archive import ArchiveScan  # pylint: disable=import-outside-toplevel

    start = time.monotonic()
    temporary = f"{part}.{uuid.uuid4().hex}.tmp"
    try:
        with open(path, "rb") as f, open(temporary, "wb") as out:
            scan = ArchiveScan(f, os.fsencode(name))
            for lines in scan:
                out.write(lines)
    except OSError as error:
        if os.path.exists(temporary):
            os.remove(temporary)
        return {"file": _shown(name), "error": f"cannot read it: {error.strerror or error}"}
    counts = {"file": _shown(name), "part": os.path.basename(part), "bytes": scan.counts["bytes"],
              "records": scan.counts["records"], "links": scan.counts["links"], "damage": scan.damage,
              "seconds": round(time.monotonic() - start, 3)}
    _write_whole(part + ".json", json.dumps(counts, ensure_ascii=False).encode())
    os.replace(temporary, part)
    return counts


# ---- The inputs ------------------------------------------------------------------

def _inputs(paths, lists):
    """The files to scan, in order, each once: paths as given, globs
    expanded (sorted), and the lines of each list file ("-": standard input)."""
    given = []
    for listing in lists:
        with (sys.stdin if listing == "-" else open(listing, encoding="utf-8")) as f:
            given.extend(line.rstrip("\r\n") for line in f if line.strip())
    given.extend(paths)
    files = []
    for entry in given:
        expanded = sorted(glob.glob(entry)) if glob.has_magic(entry) and not os.path.exists(entry) else [entry]
        if not expanded:
            files.append(entry)  # a pattern that matched nothing is reported as unreadable
        files.extend(expanded)
    # Each file once, however it was spelled (a glob and a list may both name it).
    seen, unique = set(), []
    for name in files:
        if os.path.abspath(name) not in seen:
            seen.add(os.path.abspath(name))
            unique.append(name)
    return unique


def _part_name(name):
    """The part file of an input: its base name, made safe, and a hash of
    its absolute path, so that two inputs never share one."""
    base = "".join(c if c.isalnum() or c in "-_." else "_" for c in os.path.basename(name))[:80] or "input"
    digest = hashlib.sha1(os.path.abspath(name).encode("utf-8", "surrogateescape")).hexdigest()[:12]
    return f"{base}.{digest}.jsonl"


def _done(part):
    """The counts of a part finished in an earlier run, or None."""
    try:
        with open(part + ".json", encoding="utf-8") as f:
            counts = json.load(f)
    except (OSError, ValueError):
        return None
    return counts if os.path.exists(part) else None


def _size(path):
    try:
        return os.stat(path).st_size
    except OSError:
        return 0


# ---- Showing progress --------------------------------------------------------------

class Progress:
    """A bar on a terminal (files and bytes done, MB/s, links), redrawn as
    files finish; nothing until the summary line elsewhere."""

    def __init__(self, files, total_bytes, stream=sys.stderr):
        self.files, self.total_bytes, self.stream = files, total_bytes, stream
        self.done = self.bytes = self.links = 0
        self.start = time.monotonic()
        self.terminal = stream.isatty()

    def add(self, counts):
        self.done += 1
        self.bytes += counts.get("bytes", 0)
        self.links += counts.get("links", 0)
        if self.terminal:
            self.draw()

    def draw(self):
        seconds = max(time.monotonic() - self.start, 1e-9)
        share = self.bytes / self.total_bytes if self.total_bytes else self.done / max(self.files, 1)
        bar = "#" * int(30 * min(share, 1.0))
        self.stream.write(f"\r\033[K[{bar:<30}] {self.done}/{self.files} files, {self.bytes / 1e6:.1f}/"
                          f"{self.total_bytes / 1e6:.1f} MB, {self.bytes / 1e6 / seconds:.1f} MB/s, "
                          f"{self.links} links")
        self.stream.flush()

    def close(self):
        if self.terminal:
            self.stream.write("\n")


# ---- The run -----------------------------------------------------------------------

def _client(scheduler, workers, scratch, verbose):
    """A Dask client of the scheduler at `scheduler`, or of a local cluster
    of `workers` processes of one thread each, keeping their files in
    `scratch`; and the cluster to close."""
    import multiprocessing  # pylint: disable=import-outside-toplevel

    # Dask's own log (its workers' included, which start with this
    # environment) says what it does at INFO: korvel-crawl's bar and summary
    # say what a user needs, so Dask speaks from WARNING on unless asked to.
    if verbose:
        os.environ["DASK_LOGGING__DISTRIBUTED"] = "info"
    else:
        os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "warning")
    import dask  # pylint: disable=import-outside-toplevel
    from distributed import Client, LocalCluster  # pylint: disable=import-outside-toplevel

    if scheduler:
        return Client(scheduler), None
    # Workers forked by a server that has Dask and Korvel loaded already
    # start in a fraction of the time that Dask's default (spawn) takes,
    # without forking this process and its threads.
    multiprocessing.set_forkserver_preload(["distributed", "korvel.crawl", "korvel.archive"])
    with dask.config.set({"distributed.worker.multiprocessing-method": "forkserver"}):
        # The dashboard on a free port, not 8787, which another cluster may
        # hold; the workers' files in a folder of this run's own, not the
        # temporary folder that every cluster on the machine shares.
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                               local_directory=scratch,
                               silence_logs=False if verbose else logging.WARNING)
    return Client(cluster), cluster


def _summary(counts, failures, seconds, scanned_bytes):
    return {
        "files": len(counts),
        "records": sum(c.get("records", 0) for c in counts),
        "bytes": sum(c.get("bytes", 0) for c in counts),
        "links": sum(c.get("links", 0) for c in counts),
        "failures": failures,
        "seconds": round(seconds, 3),
        "mb_per_s": round(scanned_bytes / 1e6 / seconds, 1) if seconds > 0 else 0.0,
        "parts": [{"file": c["file"], "part": c.get("part"), "links": c.get("links", 0)} for c in counts],
    }


def _interrupted(*_):
    raise KeyboardInterrupt


def run(args):
    out = os.path.abspath(args.out)
    parts = os.path.join(out, "parts")
    os.makedirs(parts, exist_ok=True)
    for stale in glob.glob(os.path.join(parts, "*.tmp")):  # from a run that was stopped
        os.remove(stale)
    names = _inputs(args.inputs, args.list or [])
    if not names:
        print(f"{PROGRAM}: no input files", file=sys.stderr)
        return 2
    jobs = [(name, os.path.abspath(name), os.path.join(parts, _part_name(name))) for name in names]
    earlier = {part: _done(part) for _, _, part in jobs}
    todo = [job for job in jobs if earlier[job[2]] is None]

    start = time.monotonic()
    progress = Progress(len(jobs), sum(_size(path) for _, path, _ in jobs))
    for counts in earlier.values():
        if counts is not None:
            progress.add(counts)
    results = {}
    failures_of_tasks = {}
    scanned = 0
    client = cluster = None
    scratch = tempfile.mkdtemp(prefix="korvel-crawl-")
    signal.signal(signal.SIGTERM, _interrupted)
    try:
        if todo:
            client, cluster = _client(args.scheduler, args.workers, scratch, args.verbose)
            from distributed import as_completed  # pylint: disable=import-outside-toplevel

            futures = {client.submit(scan_file, name, path, part, pure=False, key=f"korvel-scan-{_part_name(name)}"):
                       (name, part) for name, path, part in todo}
            for future in as_completed(futures):
                name, part = futures[future]
                try:
                    counts = future.result()
                except Exception as error:  # pylint: disable=broad-except  (a task the engine gave up on)
                    message = f"{type(error).__name__}: {error}"
                    failures_of_tasks[part] = {"file": _shown(name), "messages": [message]}
                    counts = {"file": _shown(name)}
                results[part] = counts
                scanned += counts.get("bytes", 0)
                progress.add(counts)
    except KeyboardInterrupt:
        progress.close()
        finished = sum(1 for _, _, part in jobs if _done(part) is not None)
        print(f"{PROGRAM}: interrupted with {finished} of {len(jobs)} files done; run it again with the same "
              f"output folder to scan the rest", file=sys.stderr)
        return 130
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
        shutil.rmtree(scratch, ignore_errors=True)
    progress.close()
    for stale in glob.glob(os.path.join(parts, "*.tmp")):  # left by workers that were lost
        os.remove(stale)

    counts, failures = [], []
    for name, _, part in jobs:
        done = earlier[part] or results.get(part, {"file": _shown(name)})
        counts.append(done)
        if part in failures_of_tasks:
            failures.append(failures_of_tasks[part])
        elif "error" in done:
            failures.append({"file": _shown(name), "messages": [done["error"]]})
        elif done.get("damage"):
            failures.append({"file": _shown(name), "messages": done["damage"]})
    seconds = time.monotonic() - start
    summary = _summary(counts, failures, seconds, scanned)
    _write_whole(os.path.join(out, "summary.json"), (json.dumps(summary, ensure_ascii=False, indent=1) + "\n").encode())
    print(f"{PROGRAM}: {summary['files']} files, {summary['bytes'] / 1e6:.1f} MB, {summary['records']} records, "
          f"{summary['links']} links, {len(failures)} failed, in {seconds:.1f} s ({summary['mb_per_s']} MB/s); "
          f"{os.path.join(args.out, 'summary.json')}", file=sys.stderr)
    for failure in failures:
        for message in failure["messages"]:
            print(f"{PROGRAM}: {failure['file']}: {message}", file=sys.stderr)
    return 1 if failures else 0


def _version():
    from korvel import __version__  # pylint: disable=import-outside-toplevel

    return __version__


def parse(argv):
    parser = argparse.ArgumentParser(
        prog=PROGRAM,
        description="Finds every flashget://, qqdl:// and thunder:// link in a crawl's files (web archives, "
                    "gzip- or zstd-compressed or not, or any text) on a Dask cluster: one task per file, each "
                    "writing korvel-cli --scan --json's lines for it to OUT/parts/, then OUT/summary.json.  "
                    "Run again with the same OUT, it scans only the files not yet done.",
        epilog="Exit status: 0 when every file was scanned whole, 1 when one was damaged or could not be "
               "read (OUT/summary.json lists them), 2 on a usage error, 130 when interrupted.")
    parser.add_argument("inputs", nargs="*", metavar="FILE",
                        help="a file to scan, or a glob pattern ('crawl/*.warc.gz'); local, or on a filesystem "
                             "that every worker shares")
    parser.add_argument("-o", "--out", required=True, metavar="OUT", help="the output folder")
    parser.add_argument("-l", "--list", action="append", metavar="LIST",
                        help="a file that lists inputs, one per line ('-': standard input); may be repeated")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running Dask scheduler (tcp://host:8786); without it, a local cluster")
    parser.add_argument("-w", "--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: the number of cores)")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {_version()}")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="show Dask's own log too (by default only its warnings and errors)")
    args = parser.parse_intermixed_args(argv)  # files before and after options alike
    if args.workers < 1:
        parser.error("--workers must be 1 or more")
    return args


def main(argv=None):
    return run(parse(sys.argv[1:] if argv is None else argv))
