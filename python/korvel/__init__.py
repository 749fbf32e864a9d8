# SPDX-License-Identifier: MIT
"""Download-manager links for Python: FlashGet, QQ Whirlwind and Thunder.

Download managers pass addresses around in link forms of their own, each a
scheme followed by the Base64 text of the address wrapped in the form's
markers: ``flashget://`` (``[FLASHGET]`` on both sides), ``qqdl://`` (no
markers) and ``thunder://`` (``AA`` before, ``ZZ`` after).  Addresses travel
as GBK bytes by default, as the download managers expect.

This module is libkorvel's, the library behind korvel-cli: every result is
korvel-cli's own, byte for byte.

>>> import korvel
>>> korvel.encode("abc", "thunder")
'thunder://QUFhYmNaWg=='
>>> korvel.decode("qqdl://YWJj")
'abc'
>>> korvel.decode("Thunder://QUFhYmNaWg%3D%3D/", tolerant=True)
'abc'
>>> korvel.convert("qqdl://1tDOxA==").plain
'中文'
>>> [(link.offset, link.address) for link in korvel.scan("<a href='qqdl://YWJj'>中</a> qqdl://YWJj")]
[(9, 'abc'), (28, 'abc')]

Functions:
  encode(address, form, charset="auto") -> str
  decode(link, charset="auto", tolerant=False) -> str
  convert(text, charset="auto", tolerant=False) -> Conversion
  scan(data, tolerant=True, charset="auto") -> iterator of Link
  Scanner(tolerant=True, charset="auto"): feed(data) -> list of Link,
      finish() -> list of Link; the same links for input that comes in pieces
  korvel.archive: a crawl's files as korvel-cli --scan --json reads them,
      its JSON lines or its Links, with each link's page and record

Forms are "flashget", "qqdl", "thunder" and "plain"; charsets "auto",
"gbk" (also "gb18030") and "utf-8" (also "utf8"), in any case.  Text goes in
and out as str; an address given as bytes is the address's own bytes, which
links carry unchanged.  A decoded address whose bytes form no character
comes back with them as lone surrogates (as os.fsdecode gives them), so
nothing is lost: encode() takes them back as those bytes, and
``s.encode("utf-8", "surrogateescape")`` has them too.

scan() and Scanner find links in text as given, and read bytes that start
as gzip, zstd or a web archive (WARC) as korvel-cli --scan reads such a
file: decompressed, record by record, each Link with its page and record.
Offsets count the characters of a str and the bytes of anything else (in a
web archive, of the record's payload as scanned).

Every failure is a korvel.Error, beside the built-in type that says its kind:
  LinkError (ValueError)           the input is no link or reads as no usable
                                   address; .reason says why in a word
                                   (not-a-link, decodes-to-nothing,
                                   control-bytes, markers-astray, looks-cut,
                                   unreadable)
  ArgumentError (ValueError)       an unknown form or charset name, and other
                                   values korvel cannot take
  ArgumentTypeError (TypeError)    an argument of the wrong type
  OutOfMemoryError (MemoryError)   memory ran out
  BusyError (RuntimeError)         a scanner called by two threads at once
  Error itself                     a fault inside the library (please report it)
What a file object raises as it is read (OSError …) passes through as it is.
Warnings: LinkWarning for a link longer than 64 MiB, skipped; DamageWarning
for a damaged part of compressed input or a web archive, passed over.

__version__ is this module's version; library_version that of the libkorvel
it runs with.
"""

import warnings as _warnings

from . import _korvel
from ._korvel import (ArgumentError, ArgumentTypeError, BusyError, Conversion, Error, Link, LinkError,
                      OutOfMemoryError, convert, decode, encode, library_version)

__all__ = ["encode", "decode", "convert", "scan", "Scanner", "Conversion", "Link", "Error", "LinkError",
           "ArgumentError", "ArgumentTypeError", "OutOfMemoryError", "BusyError", "LinkWarning", "DamageWarning",
           "library_version"]
__version__ = _korvel.__version__

# The piece of a file read at a time: the scanner takes a few hundred KiB
# per call, and memory stays bounded whatever the file's size.
_PIECE = 1 << 20

# The first bytes of input that korvel-cli --scan reads as a crawl's file:
# gzip, zstd, a web archive.
_CRAWL_STARTS = (b"\x1f\x8b", b"\x28\xb5\x2f\xfd", b"WARC/")
_LONGEST_START = max(map(len, _CRAWL_STARTS))


class LinkWarning(UserWarning):
    """A link that scan() found and skipped: one longer than 64 MiB."""


class DamageWarning(UserWarning):
    """A damaged part of compressed input or a web archive that scan()
    passed over ("byte offset N: what"), as korvel-cli warns of it."""


def scan(data, tolerant=True, charset="auto"):
    """Finds every link in `data`, as korvel-cli --scan --json lists them.

    `data` is str, bytes (or another bytes-like object) or a binary file
    object, which is read a piece at a time, so that memory stays bounded
    however large the file.  Yields a Link for each link, in order: where it
    starts (offset: characters of a str, bytes of anything else; line, from
    1), the link as found, its plain address, the repairs made and the names
    of what its reading noticed.  Links are read tolerantly unless
    `tolerant` is False, when only links that the exact reader takes are
    found.

    Bytes that start as gzip or zstd compressed data or as a web archive
    are read as korvel-cli --scan reads such a file (tolerantly: tolerant=False
    raises ArgumentError for them): decompressed, record by record, each link
    with its page and record, its offset and line counted in its record's
    payload.  A damaged part is passed over with a DamageWarning, and a link
    longer than 64 MiB skipped with a LinkWarning, as korvel-cli warns of
    them.
    """
    scanner = Scanner(tolerant, charset)
    pieces = _file_pieces(data) if hasattr(data, "read") else (_piece_of(data, "scan"),)
    return _links(scanner, pieces)


class Scanner:
    """A scan fed a piece at a time, for input that comes in pieces (a
    socket, an HTTP body, asyncio): whatever the pieces, the links are those
    that scan() finds in the whole.

    >>> with korvel.Scanner() as scanner:
    ...     found = scanner.feed(b"qqdl://YW") + scanner.feed(b"Jj ") + scanner.finish()
    >>> [link.address for link in found]
    ['abc']

    feed(data) takes str, bytes or any other bytes-like object and returns
    the links that the input so far completes; finish() ends the input and
    returns the rest.  Offsets count the characters of str pieces and the
    bytes of the others.  Input whose first bytes are gzip, zstd or a web
    archive is read as scan() reads it.  Feeding after finish() starts a new
    input, its offsets from 0 again.  One thread at a time may use a scanner
    (another's call raises BusyError).
    """

    def __init__(self, tolerant=True, charset="auto"):
        self._text = _korvel.Scanner(tolerant, charset)
        self._tolerant = tolerant
        self._charset = charset
        self._archive = None  # the crawl reader, once an input needed one
        self._route = None  # where the input in hand goes, once its first bytes tell
        self._head = b""  # its first bytes until then

    def feed(self, data):
        """The links that `data`, after what came before, completes."""
        return _told(self._feed(_piece_of(data, "feed")))

    def finish(self):
        """Ends the input: the links still open."""
        return _told(self._finish())

    def __enter__(self):
        return self

    def __exit__(self, *_):
        return False

    def _feed(self, piece):
        if self._route is not None:
            return self._route.feed(piece)
        if isinstance(piece, str):
            return self._start(self._text, piece)  # a str is text
        head = self._head + bytes(piece[:_LONGEST_START])
        if head.startswith(_CRAWL_STARTS):
            return self._start(self._crawl(), piece)
        if len(head) < _LONGEST_START and any(start.startswith(head) for start in _CRAWL_STARTS):
            self._head = head  # all of it: too few bytes yet to tell
            return []
        return self._start(self._text, piece)

    def _start(self, route, piece):
        held, self._head, self._route = self._head, b"", route
        return (route.feed(held) if held else []) + route.feed(piece)

    def _crawl(self):
        if not self._tolerant:
            raise ArgumentError("tolerant=False reads text alone: compressed input and web archives are read "
                                "tolerantly (tolerant=True), as korvel-cli reads a crawl's files")
        if self._archive is None:
            from .archive import _CrawlLinks  # pylint: disable=import-outside-toplevel

            self._archive = _CrawlLinks(self._charset)
        return self._archive

    def _finish(self):
        route = self._route
        if route is None:
            route = self._text
            found = route.feed(self._head) if self._head else []
        else:
            found = []
        self._route, self._head = None, b""
        return found + route.finish()


def _piece_of(data, name):
    """`data` as the scanner takes it: str as it is, any bytes-like object
    (an array of wider items, a view with a step) as one run of its bytes."""
    if isinstance(data, (str, bytes, bytearray)):
        return data
    try:
        view = memoryview(data)
    except TypeError:
        raise ArgumentTypeError(f"{name}() argument 'data' must be bytes, str, a bytes-like object or a binary "
                                f"file object, not {type(data).__name__}") from None
    if not view.c_contiguous:
        return view.tobytes()  # the scanner reads one run of bytes
    return view.cast("B") if view.format != "B" or view.ndim != 1 else view


def _links(scanner, pieces):
    for piece in pieces:
        yield from _told(scanner._feed(piece))  # pylint: disable=protected-access
    yield from _told(scanner._finish())  # pylint: disable=protected-access


def _file_pieces(file, name="scan"):
    """The bytes of a binary file object, a piece at a time (a view of a
    buffer that the next piece overwrites)."""
    readinto = getattr(file, "readinto", None)
    if readinto is not None:
        buffer = bytearray(_PIECE)
        view = memoryview(buffer)
        while size := readinto(buffer):
            yield view[:size]
        return
    while piece := file.read(_PIECE):
        if not isinstance(piece, (bytes, bytearray)):
            raise ArgumentTypeError(f"{name}() needs a binary file object; this one gives {type(piece).__name__} "
                                    "(open the file with 'rb')")
        yield piece


def _told(found):
    """The links in what a scanner gave, its warnings warned of (from the
    caller's caller: the code that called scan() or feed())."""
    links = []
    for item in found:
        if isinstance(item, str):
            _warnings.warn(LinkWarning(item), stacklevel=3)
        elif isinstance(item, Warning):
            _warnings.warn(item, stacklevel=3)
        else:
            links.append(item)
    return links
