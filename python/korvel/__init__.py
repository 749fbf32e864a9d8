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
>>> [link.address for link in korvel.scan(b"<a href='qqdl://YWJj'>x</a>")]
['abc']

Functions:
  encode(address, form, charset="auto") -> str
  decode(link, charset="auto", tolerant=False) -> str
  convert(text, charset="auto", tolerant=False) -> Conversion
  scan(data, tolerant=True, charset="auto") -> iterator of Link
  Scanner(tolerant=True, charset="auto"): feed(data) -> list of Link,
      finish() -> list of Link; the same links for input that comes in pieces

Forms are "flashget", "qqdl", "thunder" and "plain"; charsets "auto",
"gbk" (also "gb18030") and "utf-8" (also "utf8"), in any case.  Text goes in
and out as str; an address given as bytes is the address's own bytes, which
links carry unchanged.  A decoded address whose bytes form no character
comes back with them as lone surrogates (as os.fsdecode gives them), so
nothing is lost: ``s.encode("utf-8", "surrogateescape")`` has the bytes.

Errors are exceptions: LinkError (a korvel.Error and a ValueError) where an
input is no link or reads as no usable address, with korvel-cli's words and
a reason in a word (not-a-link, decodes-to-nothing, control-bytes,
markers-astray, looks-cut, unreadable); TypeError for an argument of the
wrong type; ValueError for an unknown form or charset.
"""

import warnings as _warnings

from . import _korvel
from ._korvel import Conversion, Error, Link, LinkError, convert, decode, encode

__all__ = ["encode", "decode", "convert", "scan", "Scanner", "Conversion", "Link", "Error", "LinkError", "LinkWarning"]
__version__ = _korvel.library_version

# The piece of a file read at a time: the scanner takes a few hundred KiB
# per call, and memory stays bounded whatever the file's size.
_PIECE = 1 << 20


class LinkWarning(UserWarning):
    """A link that scan() found and skipped: one longer than 64 MiB."""


def scan(data, tolerant=True, charset="auto"):
    """Finds every link in `data`, as korvel-cli --scan --json lists them.

    `data` is bytes (or another bytes-like object), str (scanned as its
    UTF-8) or a binary file object, which is read a piece at a time, so that
    memory stays bounded however large the file.  Yields a Link for each
    link, in order: its byte offset in the data, the link as found, its
    plain address and the repairs made.  Links are read tolerantly unless
    `tolerant` is False, when only links that the exact reader takes are
    found.  A link longer than 64 MiB is skipped with a LinkWarning, as
    korvel-cli warns of it.
    """
    if not hasattr(data, "read"):
        data = _bytes_of(data, "scan")
    scanner = _korvel.Scanner(tolerant, charset)
    return _links(scanner, data)


class Scanner:
    """A scan fed a piece at a time, for input that comes in pieces (a
    socket, an HTTP body, asyncio): whatever the pieces, the links are those
    that scan() finds in the whole.

    >>> with korvel.Scanner() as scanner:
    ...     found = scanner.feed(b"qqdl://YW") + scanner.feed(b"Jj ") + scanner.finish()
    >>> [link.address for link in found]
    ['abc']

    feed(data) takes bytes, any other bytes-like object, or str (its UTF-8)
    and returns the links that the input so far completes; finish() ends the
    input and returns the rest.  Feeding after finish() starts a new input,
    its offsets from 0 again.  A link longer than 64 MiB is skipped with a
    LinkWarning.  One thread at a time may use a scanner.
    """

    def __init__(self, tolerant=True, charset="auto"):
        self._scanner = _korvel.Scanner(tolerant, charset)

    def feed(self, data):
        """The links that `data`, after what came before, completes."""
        return list(_told(self._scanner.feed(_bytes_of(data, "feed"))))

    def finish(self):
        """Ends the input: the links still open."""
        return list(_told(self._scanner.finish()))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        return False


def _bytes_of(data, name):
    """`data` as one run of bytes for the scanner: str as its UTF-8, any
    bytes-like object (an array of wider items, a view with a step) as its
    bytes."""
    if isinstance(data, str):
        return data.encode("utf-8", "surrogateescape")
    if isinstance(data, (bytes, bytearray)):
        return data
    try:
        view = memoryview(data)
    except TypeError:
        raise TypeError(f"{name}() argument 'data' must be bytes, str, a bytes-like object or a binary file "
                        f"object, not {type(data).__name__}") from None
    if not view.c_contiguous:
        return view.tobytes()  # the scanner reads one run of bytes
    return view.cast("B") if view.format != "B" or view.ndim != 1 else view


def _links(scanner, data):
    pieces = _pieces(data) if hasattr(data, "read") else (data,)
    for piece in pieces:
        yield from _told(scanner.feed(piece))
    yield from _told(scanner.finish())


def _pieces(file):
    readinto = getattr(file, "readinto", None)
    if readinto is not None:
        buffer = bytearray(_PIECE)
        view = memoryview(buffer)
        while size := readinto(buffer):
            yield view[:size]
        return
    while piece := file.read(_PIECE):
        if not isinstance(piece, (bytes, bytearray)):
            raise TypeError(f"scan() needs a binary file object; this one gives {type(piece).__name__} "
                            "(open the file with 'rb')")
        yield piece


def _told(found):
    for item in found:
        if isinstance(item, str):
            _warnings.warn(LinkWarning(item), stacklevel=3)
        else:
            yield item
