# SPDX-License-Identifier: MIT
"""Crawls for Python: a file as korvel-cli --scan reads it, compressed or
not (gzip, zstd), a web archive (WARC) or not, read a piece at a time by
libkorvel, whatever its size.

ArchiveScan(file, name="-", charset="auto") reads a binary file object.
Iterating over it gives korvel-cli --scan --json's lines for the file, as
bytes (`name` is each line's "file"); its links() gives the same links as
korvel.Link objects, with the page (WARC-Target-URI) and record
(WARC-Record-ID) of each link found in a web archive.  Once read, `damage`
lists the damaged parts passed over ("byte offset N: what"; korvel-cli warns
of each) and `counts` what was read.

>>> from korvel import archive
>>> with open("crawl.warc.gz", "rb") as f:                 # doctest: +SKIP
...     scan = archive.ArchiveScan(f, "crawl.warc.gz")
...     lines = b"".join(scan)
>>> scan.damage, scan.counts["links"]                      # doctest: +SKIP
([], 177)
>>> with open("crawl.warc.gz", "rb") as f:                 # doctest: +SKIP
...     for link in archive.ArchiveScan(f).links():
...         print(link.page, link.address)

ArchiveScanner is the scanner underneath, fed a piece at a time.
korvel.scan() reads such files too, when their first bytes tell.
"""
import json as _json

from . import DamageWarning as _DamageWarning
from . import _file_pieces
from ._korvel import Link as _Link
from ._korvel import convert as _convert
from ._korvel_archive import ArchiveScanner

__all__ = ["ArchiveScan", "ArchiveScanner"]


class ArchiveScan:
    """The links of a binary file, read a block of bytes at a time, as
    korvel-cli --scan --json FILE finds them (`name` is the "file" of each
    JSON line).  Iterating gives the JSON lines, in blocks of whole lines
    (bytes); links() gives Link objects.  Either reads the file once.  Once
    read: `damage` lists the damaged parts passed over ("byte offset N:
    what"), `counts` what was read (bytes, scanned, records, links,
    damaged)."""

    def __init__(self, file, name="-", charset="auto"):
        self._file = file
        self._charset = charset
        self._scanner = ArchiveScanner(name, charset)
        self.damage = []
        self.counts = {}

    def __iter__(self):
        for piece in _file_pieces(self._file, "ArchiveScan"):
            lines = self._scanner.feed(piece)
            if lines:
                yield lines
        lines = self._scanner.finish()
        if lines:
            yield lines
        self.damage = self._scanner.damage()
        self.counts = self._scanner.counts()

    def links(self):
        """Yields a Link for each link, in order, as korvel.scan() gives
        them, with its page and record in a web archive (else None)."""
        for lines in self:
            yield from _links_of(lines, self._charset)


class _CrawlLinks:
    """An archive scanner whose JSON lines are made Links, and whose damage
    is told as warnings: korvel.Scanner's reading of a crawl's file."""

    def __init__(self, charset):
        self._charset = charset
        self._scanner = ArchiveScanner("-", charset)
        self._told = 0  # damaged parts told so far

    def feed(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8", "surrogateescape")
        return _links_of(self._scanner.feed(data), self._charset) + self._damage()

    def finish(self):
        found = _links_of(self._scanner.finish(), self._charset) + self._damage()
        self._told = 0  # feeding again starts a new input
        return found

    def _damage(self):
        damaged = self._scanner.counts()["damaged"]
        if damaged == self._told:
            return []
        messages = self._scanner.damage()[self._told:]
        self._told = damaged
        return [_DamageWarning(message) for message in messages]


def _shown(text):
    """Text as JSON lines show it: a byte that forms no character as U+FFFD."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def _links_of(lines, charset):
    """The Links of korvel-cli --scan --json's lines.  The lines show a byte
    that forms no character as U+FFFD and say nothing of notices: the link
    read again as found gives both."""
    links = []
    for line in lines.splitlines():
        found = _json.loads(line)
        text = found["input"]
        read = _convert(text, charset, True)
        address = read.plain if _shown(read.plain) == found["address"] else found["address"]
        links.append(_Link((found["offset"], text, address, found["repairs"], read.notices, found["line"],
                           found.get("page"), found.get("record"))))
    return links
