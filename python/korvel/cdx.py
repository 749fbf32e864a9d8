# SPDX-License-Identifier: MIT
"""A crawl's index (CDXJ) read for the records worth scanning.

Each line of a CDXJ index is "SURT TIMESTAMP {json}", the JSON naming the
WARC file that holds the record ("filename"), where its gzip member starts
("offset") and how long it is ("length"), with what was recorded of it
("url", "mime", "status", "languages" …).  An index may be gzip-compressed
(told by its bytes), local or at a URL.

Records are kept by filters KEY=VALUE, all of which must hold: the field
KEY equals VALUE or, for a comma-separated field such as "languages"
("zho,eng"), lists VALUE among its entries.  The records kept are grouped
into tasks of many records, each fetched in byte ranges: neighbouring
records of one file share a range when little lies between them.
"""
import collections
import hashlib
import json

from . import remote

__all__ = ["Record", "parse_filter", "records", "tasks"]

# Records of one file closer than this share one request: a gap costs less
# to read than a request's round trip to a distant server (64 KiB at 100
# MB/s is under a millisecond, a round trip tens of them).
MOST_GAP = 64 << 10
# A range read at once is held whole while its records are scanned.
MOST_RANGE = 16 << 20
# A task: this many records at most, or this many bytes of them.
TASK_RECORDS = 2000
TASK_BYTES = 256 << 20


# A record to scan: its WARC file's name (after --prefix), its gzip
# member's offset and length.
Record = collections.namedtuple("Record", "filename offset length")


def parse_filter(text):
    """KEY=VALUE as a pair; ValueError for anything else."""
    key, equals, value = text.partition("=")
    if not equals or not key:
        raise ValueError(f"a filter is KEY=VALUE, not {text!r}")
    return key, value


def _holds(fields, key, value):
    found = fields.get(key)
    if found is None:
        return False
    found = found if isinstance(found, str) else json.dumps(found)
    return found == value or value in (entry.strip() for entry in found.split(","))


def records(indexes, filters, prefix=None, **options):
    """The records that every filter keeps, from each index in turn.
    Yields (Record, line number, index) ; a line that is no CDXJ raises
    ValueError naming it."""
    for index in indexes:
        for number, line in enumerate(remote.lines(index, **options), 1):
            line = line.strip()
            if not line:
                continue
            parts = line.split(b" ", 2)
            try:
                fields = json.loads(parts[2])
                record = Record(remote.with_prefix(fields["filename"], prefix), int(fields["offset"]),
                                int(fields["length"]))
            except (IndexError, KeyError, TypeError, ValueError) as error:
                raise ValueError(f"{index}: line {number} is no CDXJ record ({error})") from error
            if all(_holds(fields, key, value) for key, value in filters):
                yield record


def _ranges(task):
    """A task's records as byte ranges to read: (filename, start, length,
    [records in it])."""
    ranges = []
    for record in sorted(set(task)):
        if ranges:
            filename, start, length, inside = ranges[-1]
            gap = record.offset - (start + length)
            if filename == record.filename and 0 <= gap <= MOST_GAP and \
                    record.offset + record.length - start <= MOST_RANGE:
                ranges[-1] = (filename, start, record.offset + record.length - start, inside + [record])
                continue
        ranges.append((record.filename, record.offset, record.length, [record]))
    return ranges


def tasks(selected):
    """The records grouped into tasks, in index order (records of one file
    stay together as they come): lists of byte ranges, and a name for each
    task that says which records it holds, the same in every run."""
    task, size = [], 0
    for record in selected:
        task.append(record)
        size += record.length
        if len(task) >= TASK_RECORDS or size >= TASK_BYTES:
            yield _named(task)
            task, size = [], 0
    if task:
        yield _named(task)


def _named(task):
    digest = hashlib.sha1("\n".join(f"{r.filename} {r.offset} {r.length}" for r in task).encode(
        "utf-8", "surrogateescape")).hexdigest()[:16]
    return f"index-{digest}", _ranges(task)
