# SPDX-License-Identifier: MIT
"""korvel-crawl: the links in a crawl's files, scanned on a Dask cluster.

The inputs are files where they are kept: local paths and globs, file://,
http:// and https:// URLs (read a piece at a time, a cut connection resumed
where it stopped: remote.py), named in arguments or in listings; or, with
--index, the records of a crawl's CDXJ index that filters select, fetched by
byte range (cdx.py).  One task per input file, or per group of records, on
the cluster's workers, each giving back korvel-cli --scan --json's lines for
what it read; this process, the client, writes them into a part file of
the task's own (OUT/parts/, under a temporary name renamed when whole), and
OUT/summary.json from the parts' counts.  The workers never open OUT: they
need share no disk with the client.  A run started again with the same OUT
scans only what has no part yet.  Where the cluster is: --scheduler
ADDRESS or --scheduler-file FILE for a running `dask scheduler`; without
either, a local cluster of worker processes on this machine.
"""
import argparse
import contextlib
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
import zlib

from . import cdx, remote

__all__ = ["main", "scan_file", "scan_records"]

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


class _Lines:
    """Where a task's lines go, on its worker.  A worker that sees the run's
    marker in OUT shares that disk with the client (a local cluster, a
    shared filesystem): it writes the part file itself, as the lines come,
    so that no line passes through the client.  Any other worker keeps them
    compressed and hands them back for the client to write; it never opens
    OUT."""

    def __init__(self, part, marker):
        self.part = part
        self.direct = part is not None and marker is not None and os.path.exists(marker)
        if self.direct:
            self.temporary = f"{part}.{uuid.uuid4().hex}.tmp"
            self.file = open(self.temporary, "wb")  # pylint: disable=consider-using-with  (closed in done/abandon)
        else:
            self.packer = zlib.compressobj(1)
            self.packed = []

    def add(self, lines):
        if not lines:
            return
        if self.direct:
            self.file.write(lines)
        else:
            self.packed.append(self.packer.compress(lines))

    def abandon(self):
        if self.direct:
            self.file.close()
            os.remove(self.temporary)

    def done(self, counts):
        """The task's result: its counts, and either its part (written and
        counted beside it) or its lines."""
        if not self.direct:
            return {**counts, "lines": b"".join(self.packed) + self.packer.flush()}
        self.file.close()
        counts = {**counts, "part": os.path.basename(self.part)}
        _write_whole(self.part + ".json", json.dumps(counts, ensure_ascii=False).encode())
        os.replace(self.temporary, self.part)
        return counts


def _output_failure(error, part):
    return {"output_error": f"cannot write {os.path.join('parts', os.path.basename(part))} in "
                            f"{os.path.dirname(os.path.dirname(part))}: {error.strerror or error}"}


def scan_file(name, path=None, retries=remote.DEFAULT_RETRIES, timeout=remote.DEFAULT_TIMEOUT, part=None,
              marker=None):
    """Scans the file or URL `name` (named so in the lines; read at `path`,
    a local file's absolute path, when given) on a worker, its lines going
    to `part` or back to the client (_Lines; `marker` tells which).
    Returns its counts; a file that cannot be read gives its "error" (and
    "status", an HTTP status that refused it) instead."""
    from korvel.archive import ArchiveScanner  # pylint: disable=import-outside-toplevel

    start = time.monotonic()
    scanner = ArchiveScanner(os.fsencode(name), "auto")
    try:
        out = _Lines(part, marker)
    except OSError as error:
        return _output_failure(error, part)
    try:
        for data in remote.pieces(path or name, retries=retries, timeout=timeout):
            out.add(scanner.feed(data))
        out.add(scanner.finish())
        counts = scanner.counts()
        return out.done({"file": _shown(name), "bytes": counts["bytes"], "records": counts["records"],
                         "links": counts["links"], "damage": scanner.damage(),
                         "seconds": round(time.monotonic() - start, 3)})
    except remote.ReadFailure as failure:
        out.abandon()
        return {"file": _shown(name), "error": str(failure), "status": failure.status}
    except OSError as error:
        out.abandon()
        return _output_failure(error, part)


def scan_records(ranges, retries=remote.DEFAULT_RETRIES, timeout=remote.DEFAULT_TIMEOUT, part=None, marker=None):
    """Scans the records of a crawl's index on a worker: each byte range of
    a WARC file is fetched at once, and each record in it scanned as an
    archive of one record, its lines naming the WARC file.  Returns as
    scan_file does; a range that cannot be read is said in "damage", the
    others scanned."""
    from korvel.archive import ArchiveScanner  # pylint: disable=import-outside-toplevel

    start = time.monotonic()
    try:
        out = _Lines(part, marker)
    except OSError as error:
        return _output_failure(error, part)
    damage = []
    totals = {"bytes": 0, "records": 0, "links": 0}
    try:
        for filename, first, length, records in ranges:
            try:
                data = remote.read_all(filename, first, length, retries=retries, timeout=timeout)
            except remote.ReadFailure as failure:
                damage.append(f"{_shown(filename)}: bytes {first}-{first + length - 1}: {failure}")
                continue
            for record in records:
                scanner = ArchiveScanner(os.fsencode(filename), "auto")
                at = record.offset - first
                out.add(scanner.feed(memoryview(data)[at:at + record.length]) + scanner.finish())
                counts = scanner.counts()
                for key in totals:
                    totals[key] += counts[key]
                damage += [f"{_shown(filename)}: {message}" for message in scanner.damage()]
        return out.done({"file": None, **totals, "damage": damage, "seconds": round(time.monotonic() - start, 3)})
    except OSError as error:
        out.abandon()
        return _output_failure(error, part)


# ---- The inputs ------------------------------------------------------------------

def _listed(listing, options):
    """The names a listing holds, one a line (read as bytes, as arguments
    are: a name that is no UTF-8 keeps its bytes); "-" is standard input."""
    if listing == "-":
        lines = (line.rstrip(b"\r\n") for line in sys.stdin.buffer)
    else:
        lines = remote.lines(listing, **options)
    return [os.fsdecode(line) for line in lines if line.strip()]


def _inputs(paths, lists, prefix, options):
    """The inputs to scan, in order, each once: paths and URLs as given
    (--prefix before relative names), local globs expanded (sorted), and
    the lines of each listing."""
    given = []
    for listing in lists:
        given.extend(_listed(listing, options))
    given.extend(paths)
    names = []
    for entry in given:
        entry = remote.with_prefix(entry, prefix)
        local = not remote.is_url(entry)
        expanded = sorted(glob.glob(entry)) if local and glob.has_magic(entry) and not os.path.exists(entry) else [entry]
        if not expanded:
            names.append(entry)  # a pattern that matched nothing is reported as unreadable
        names.extend(expanded)
    # Each once, however it was spelled (a glob and a list may both name it).
    seen, unique = set(), []
    for name in names:
        key = name if remote.is_url(name) else os.path.abspath(name)
        if key not in seen:
            seen.add(key)
            unique.append(name)
    return unique


def _part_name(name):
    """The part file of an input: its base name, made safe, and a hash of
    its absolute path or URL, so that two inputs never share one."""
    path = name.split("?", 1)[0].rstrip("/") if remote.is_url(name) else name
    base = "".join(c if c.isalnum() or c in "-_." else "_" for c in os.path.basename(path))[:80] or "input"
    where = name if remote.is_url(name) else os.path.abspath(name)
    digest = hashlib.sha1(where.encode("utf-8", "surrogateescape")).hexdigest()[:12]
    return f"{base}.{digest}.jsonl"


def _done(part):
    """The counts of a part finished in an earlier run, or None."""
    try:
        with open(part + ".json", encoding="utf-8") as f:
            counts = json.load(f)
    except (OSError, ValueError):
        return None
    return counts if os.path.exists(part) else None


def _size(name):
    """A local file's size, for the bar; 0 for a URL (its size is learnt as it is read)."""
    try:
        return 0 if remote.is_url(name) else os.stat(name).st_size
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

def _client(scheduler, scheduler_file, workers, scratch, verbose):
    """A Dask client of the scheduler at `scheduler` (or in `scheduler_file`),
    or of a local cluster of `workers` processes of one thread each, keeping
    their files in `scratch`; and the cluster to close."""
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
    if scheduler_file:
        return Client(scheduler_file=scheduler_file), None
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


class OutputError(Exception):
    """OUT, or a file in it, could not be written: the run stops."""


def _write_part(parts, part, result):
    """Writes a task's lines into its part file and its counts beside it
    (counts first: a part that exists is whole and counted).  Returns the
    counts."""
    packed = result.pop("lines")
    counts = {**result, "part": os.path.basename(part)}
    temporary = f"{part}.{uuid.uuid4().hex}.tmp"
    try:
        unpacker = zlib.decompressobj()
        with open(temporary, "wb") as out:
            for at in range(0, len(packed), 1 << 20):
                out.write(unpacker.decompress(packed[at:at + (1 << 20)]))
            out.write(unpacker.flush())
        _write_whole(part + ".json", json.dumps(counts, ensure_ascii=False).encode())
        os.replace(temporary, part)
    except OSError as error:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise OutputError(f"cannot write {os.path.join(os.path.basename(parts), os.path.basename(part))} in "
                          f"{os.path.dirname(parts)}: {error.strerror or error}") from error
    return counts


def _jobs(args, parts, options):
    """What to scan: (description, part file, task function, its arguments)
    for each input file, or for each group of the index's records."""
    if args.index:
        filters = [cdx.parse_filter(text) for text in args.filter or []]
        selected = cdx.records(args.index, filters, args.prefix, **options)
        return [(name, os.path.join(parts, name + ".jsonl"), scan_records, (ranges,))
                for name, ranges in cdx.tasks(selected)]
    names = _inputs(args.inputs, args.list or [], args.prefix, options)
    return [(name, os.path.join(parts, _part_name(name)), scan_file,
             (name, name if remote.is_url(name) else os.path.abspath(name))) for name in names]


def _bytes_to_read(task, arguments):
    """What a job reads, for the bar: its ranges' lengths, or its file's size."""
    if task is scan_records:
        return sum(length for _, _, length, _ in arguments[0])
    return _size(arguments[0])


def _failure(counts):
    """What summary.json says of a task that did not scan whole, or None."""
    if "error" in counts:
        failure = {"file": counts["file"], "messages": [counts["error"]]}
        if counts.get("status") is not None:
            failure["status"] = counts["status"]
        return failure
    if counts.get("damage"):
        return {"file": counts["file"], "messages": counts["damage"]}
    return None


def run(args):
    out = os.path.abspath(args.out)
    parts = os.path.join(out, "parts")
    try:
        os.makedirs(parts, exist_ok=True)
        for stale in glob.glob(os.path.join(parts, "*.tmp")):  # from a run that was stopped
            os.remove(stale)
    except OSError as error:
        print(f"{PROGRAM}: cannot make the output folder {args.out}: {error.strerror or error}", file=sys.stderr)
        return 2
    options = {"retries": args.retries, "timeout": args.timeout}
    try:
        jobs = _jobs(args, parts, options)
    except (remote.ReadFailure, ValueError, OSError) as error:
        print(f"{PROGRAM}: {error}", file=sys.stderr)
        return 2
    if not jobs:
        print(f"{PROGRAM}: no input files" if not args.index else f"{PROGRAM}: the index selects no record",
              file=sys.stderr)
        return 2
    earlier = {part: _done(part) for _, part, _, _ in jobs}
    todo = [job for job in jobs if earlier[job[1]] is None]

    start = time.monotonic()
    total = sum(_bytes_to_read(task, arguments) for _, _, task, arguments in jobs)
    progress = Progress(len(jobs), total)
    for counts in earlier.values():
        if counts is not None:
            progress.add(counts)
    results = {}
    scanned = 0
    client = cluster = None
    scratch = tempfile.mkdtemp(prefix="korvel-crawl-")
    # Every task's key names this run: two runs on one scheduler never
    # share a result.  The run's marker in OUT tells a worker that sees it
    # that it shares OUT's disk.
    run_key = uuid.uuid4().hex[:12]
    marker = os.path.join(parts, f".run-{run_key}")
    signal.signal(signal.SIGTERM, _interrupted)
    try:
        if todo:
            try:
                _write_whole(marker, b"")
            except OSError as error:
                raise OutputError(f"cannot write in {args.out}: {error.strerror or error}") from error
            client, cluster = _client(args.scheduler, args.scheduler_file, args.workers, scratch, args.verbose)
            from distributed import as_completed  # pylint: disable=import-outside-toplevel

            # The reading's options go positionally: Dask takes a keyword
            # "retries" for itself (a task run again).
            futures = {client.submit(task, *arguments, args.retries, args.timeout, part, marker, pure=False,
                                     key=f"korvel-{run_key}-{i}"):
                       (name, part) for i, (name, part, task, arguments) in enumerate(todo)}
            for future in as_completed(futures):
                name, part = futures.pop(future)
                try:
                    result = future.result()
                except Exception as error:  # pylint: disable=broad-except  (a task the engine gave up on)
                    result = {"file": _shown(name), "error": f"{type(error).__name__}: {error}"}
                future.release()  # its lines are written below: the cluster need not keep them
                if "output_error" in result:
                    raise OutputError(result["output_error"])
                if result.get("file") is None:
                    result["file"] = name
                counts = _write_part(parts, part, result) if "lines" in result else result
                results[part] = counts
                scanned += counts.get("bytes", 0)
                progress.add(counts)
    except OutputError as error:
        progress.close()
        print(f"{PROGRAM}: {error}; the run stops (run it again with the same output folder to scan the rest)",
              file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        progress.close()
        finished = sum(1 for _, part, _, _ in jobs if _done(part) is not None)
        print(f"{PROGRAM}: interrupted with {finished} of {len(jobs)} {'tasks' if args.index else 'files'} done; "
              f"run it again with the same "
              f"output folder to scan the rest", file=sys.stderr)
        return 130
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
        if client is not None:
            client.close()
        if cluster is not None:
            cluster.close()
        shutil.rmtree(scratch, ignore_errors=True)
        with contextlib.suppress(OSError):
            os.remove(marker)
    progress.close()
    for stale in glob.glob(os.path.join(parts, "*.tmp")):  # left by workers that were lost
        os.remove(stale)

    counts, failures = [], []
    for name, part, _, _ in jobs:
        done = earlier[part] or results.get(part, {"file": _shown(name)})
        counts.append(done)
        failure = _failure(done)
        if failure:
            failures.append(failure)
    seconds = time.monotonic() - start
    summary = _summary(counts, failures, seconds, scanned)
    try:
        _write_whole(os.path.join(out, "summary.json"),
                     (json.dumps(summary, ensure_ascii=False, indent=1) + "\n").encode())
    except OSError as error:
        print(f"{PROGRAM}: cannot write summary.json in {args.out}: {error.strerror or error}", file=sys.stderr)
        return 2
    unit = "tasks" if args.index else "files"
    print(f"{PROGRAM}: {summary['files']} {unit}, {summary['bytes'] / 1e6:.1f} MB, {summary['records']} records, "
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
        description="Finds every flashget://, qqdl:// and thunder:// link in a crawl's files (web archives, ARC "
                    "files, gzip- or zstd-compressed or not, or any text), local or at URLs, or in the records "
                    "of a crawl's index, on a Dask cluster: one task per file (or per group of records), its "
                    "korvel-cli --scan --json lines written by this process to OUT/parts/, then "
                    "OUT/summary.json.  Run again with the same OUT, it scans only what is not yet done.",
        epilog="Exit status: 0 when everything was scanned whole, 1 when a file was damaged or could not be "
               "read (OUT/summary.json lists them), 2 on a usage error or when OUT cannot be written, 130 "
               "when interrupted.")
    parser.add_argument("inputs", nargs="*", metavar="FILE",
                        help="a file to scan: a path or a glob pattern ('crawl/*.warc.gz'), or a file://, http:// "
                             "or https:// URL")
    parser.add_argument("-o", "--out", required=True, metavar="OUT",
                        help="the output folder, written by this process alone")
    parser.add_argument("-l", "--list", action="append", metavar="LIST",
                        help="a file or URL that lists inputs, one per line, gzip-compressed or not ('-': "
                             "standard input); may be repeated")
    parser.add_argument("--prefix", metavar="URL",
                        help="put before every input name that is neither a URL nor an absolute path, in "
                             "arguments, lists and the index alike ('https://data.example.org/')")
    parser.add_argument("--index", action="append", metavar="CDXJ",
                        help="scan the records of this CDXJ index (a path or URL, gzip-compressed or not) instead "
                             "of whole files, each fetched by byte range; may be repeated")
    parser.add_argument("--filter", action="append", metavar="KEY=VALUE",
                        help="with --index, keep a record whose field KEY is VALUE or, for a comma-separated "
                             "field ('languages'), lists it; all must hold; may be repeated")
    parser.add_argument("--retries", type=int, default=remote.DEFAULT_RETRIES, metavar="N",
                        help="tries again after a failed request (5xx, time-out, cut connection) up to N times "
                             "(default 5)")
    parser.add_argument("--timeout", type=float, default=remote.DEFAULT_TIMEOUT, metavar="SECONDS",
                        help="a request that sends no byte for this long is tried again (default 60)")
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="a running Dask scheduler (tcp://host:8786); without it, a local cluster")
    parser.add_argument("--scheduler-file", metavar="FILE",
                        help="a running Dask scheduler, as its --scheduler-file wrote it")
    parser.add_argument("-w", "--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                        help="worker processes of the local cluster (default: the number of cores)")
    parser.add_argument("--version", action="version", version=f"{PROGRAM} {_version()}")
    parser.add_argument("-v", "--verbose", action="store_true",
                        help="show Dask's own log too (by default only its warnings and errors)")
    args = parser.parse_intermixed_args(argv)  # files before and after options alike
    if args.workers < 1:
        parser.error("--workers must be 1 or more")
    if args.retries < 0 or args.timeout <= 0:
        parser.error("--retries must be 0 or more and --timeout more than 0")
    if args.scheduler and args.scheduler_file:
        parser.error("--scheduler and --scheduler-file name one scheduler: give one of them")
    if args.filter and not args.index:
        parser.error("--filter selects records of an --index")
    if args.index and (args.inputs or args.list):
        parser.error("--index scans the records it selects: give no FILE or --list beside it")
    for text in args.filter or []:
        try:
            cdx.parse_filter(text)
        except ValueError as error:
            parser.error(str(error))
    return args


def main(argv=None):
    return run(parse(sys.argv[1:] if argv is None else argv))
