# SPDX-License-Identifier: MIT
"""Crawls for Python: korvel-cli --scan --json's lines for a file, compressed
or not, a web archive or not, read a piece at a time by libkorvel.

>>> from korvel import archive
>>> with open("crawl.warc.gz", "rb") as f:                 # doctest: +SKIP
...     scan = archive.ArchiveScan(f, "crawl.warc.gz")
...     lines = b"".join(scan)
>>> scan.damage, scan.counts["links"]                      # doctest: +SKIP
([], 177)
"""
from ._korvel_archive import ArchiveScanner

__all__ = ["ArchiveScan", "ArchiveScanner"]

# A piece of the file read at a time: memory stays bounded whatever its size.
_PIECE = 1 << 20


class ArchiveScan:
    """Iterates over the JSON lines of a binary file, a block of bytes at a
    time, as korvel-cli --scan --json FILE prints them (`name` is the
    "file" of each line).  Once iterated: `damage` lists the damaged parts
    passed over ("byte offset N: what"), `counts` what was read."""

    def __init__(self, file, name, charset="auto"):
        self._file = file
        self._scanner = ArchiveScanner(name, charset)
        self.damage = []
        self.counts = {}

    def __iter__(self):
        buffer = bytearray(_PIECE)
        view = memoryview(buffer)
        while size := self._file.readinto(buffer):
            lines = self._scanner.feed(view[:size])
            if lines:
                yield lines
        lines = self._scanner.finish()
        if lines:
            yield lines
        self.damage = self._scanner.damage()
        self.counts = self._scanner.counts()
