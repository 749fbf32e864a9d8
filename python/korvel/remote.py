# SPDX-License-Identifier: MIT
"""A crawl's files read where they are kept, a piece at a time.

A name is a local path, a file:// URL, or an http:// or https:// URL (as
public crawls keep their files: on a web server or object storage).  A
URL's body is streamed with aiohttp, never downloaded whole, and the reading
holds up against the network:

- a connection cut in the middle of the body goes on with a Range request
  from the byte reached, so that no byte comes twice and none is lost;
- a 5xx answer or a time-out is tried again, after a wait that doubles
  (`retries` times at most);
- a server that ignores Range (it answers 200 to it) is read from the start
  again, the bytes already given skipped;
- any other answer (404, 403 …), or the retries spent, is a ReadFailure that
  names it.
"""
import asyncio
import os
import urllib.parse
import zlib

__all__ = ["ReadFailure", "is_url", "with_prefix", "pieces", "read_all", "lines"]

PIECE = 1 << 20
DEFAULT_RETRIES = 5
DEFAULT_TIMEOUT = 60.0  # seconds with no byte before a request is given up and tried again
_FIRST_WAIT = 0.2       # seconds before the first retry; each next waits twice as long
_LONGEST_WAIT = 10.0


class ReadFailure(Exception):
    """A file that could not be read: `status` is the HTTP status that
    refused it, or None (no such local file, the retries spent)."""

    def __init__(self, message, status=None):
        super().__init__(message)
        self.status = status


class _TryAgain(Exception):
    """An answer worth asking again for: a 5xx, a body cut short."""

    def __init__(self, message, status=None):
        super().__init__(message)
        self.status = status


def is_url(name):
    return name.startswith(("http://", "https://", "file://"))


def with_prefix(name, prefix):
    """`name` with `prefix` before it when it is neither a URL nor an
    absolute path: the relative names of a crawl's path listing or index."""
    if not prefix or is_url(name) or os.path.isabs(name):
        return name
    if prefix.endswith("/") or name.startswith("/"):
        return prefix + name
    return prefix + "/" + name


def _local_path(name):
    if name.startswith("file://"):
        return urllib.parse.unquote(urllib.parse.urlsplit(name).path)
    return name


def pieces(name, start=0, length=None, retries=DEFAULT_RETRIES, timeout=DEFAULT_TIMEOUT, piece=PIECE):
    """Yields the bytes of `name` (from byte `start`, `length` of them when
    given) in pieces of at most `piece` bytes.  Raises ReadFailure."""
    if not name.startswith(("http://", "https://")):
        yield from _file_pieces(_local_path(name), start, length, piece)
        return
    loop = asyncio.new_event_loop()
    reading = _http_pieces(name, start, length, retries, timeout, piece)
    try:
        while True:
            try:
                yield loop.run_until_complete(reading.__anext__())
            except StopAsyncIteration:
                return
    finally:
        loop.run_until_complete(reading.aclose())
        loop.close()


def read_all(name, start=0, length=None, **options):
    """The bytes of `name` (or of its byte range), whole: for small things,
    such as one record or a listing."""
    return b"".join(pieces(name, start, length, **options))


def lines(name, **options):
    """The lines of `name` as bytes, without their line feeds: gzip-compressed
    (any number of members, told by the bytes) or not.  For listings and
    indexes, which may be large: read a piece at a time."""
    inflater = None  # None until the first two bytes tell; False: not compressed
    first = b""
    rest = b""
    for data in pieces(name, **options):
        if inflater is None:
            first += data
            if len(first) < 2:
                continue
            data, first = first, b""
            inflater = zlib.decompressobj(31) if data[:2] == b"\x1f\x8b" else False
        if inflater:
            text = []
            while data:
                text.append(inflater.decompress(data))
                data = inflater.unused_data
                if inflater.eof:
                    inflater = zlib.decompressobj(31)  # the next member
            data = b"".join(text)
        rest += data
        *whole, rest = rest.split(b"\n")
        yield from (line.rstrip(b"\r") for line in whole)
    rest += first
    if rest:
        yield rest.rstrip(b"\r")


def _file_pieces(path, start, length, piece):
    try:
        with open(path, "rb") as f:
            if start:
                f.seek(start)
            left = length
            while left is None or left > 0:
                data = f.read(piece if left is None else min(piece, left))
                if not data:
                    break
                if left is not None:
                    left -= len(data)
                yield data
    except OSError as error:
        raise ReadFailure(f"cannot read it: {error.strerror or error}") from error


def _refused(status):
    """Whether an HTTP status says the file is not to be had (no retry)."""
    return 400 <= status < 500 and status not in (408, 425, 429)


async def _http_pieces(url, start, length, retries, timeout, piece):
    import aiohttp  # pylint: disable=import-outside-toplevel  (only URLs need it)

    reached = start  # the next byte wanted
    end = None if length is None else start + length
    failures = 0
    # No decompression on the way: the bytes as stored are what is scanned.
    client_timeout = aiohttp.ClientTimeout(total=None, sock_connect=timeout, sock_read=timeout)
    async with aiohttp.ClientSession(timeout=client_timeout, auto_decompress=False) as session:
        while end is None or reached < end:
            headers = {"Accept-Encoding": "identity"}
            ranged = reached > 0 or end is not None
            if ranged:
                headers["Range"] = f"bytes={reached}-{'' if end is None else end - 1}"
            try:
                async with session.get(url, headers=headers) as response:
                    if response.status == 416 and end is None and reached > 0:
                        return  # asked for the bytes after the last: there are none
                    if _refused(response.status):
                        raise ReadFailure(f"cannot read it: HTTP {response.status} {response.reason or ''}".rstrip(),
                                          response.status)
                    if response.status >= 500 or response.status not in (200, 206):
                        raise _TryAgain(f"HTTP {response.status} {response.reason or ''}".rstrip(), response.status)
                    # A 200 to a Range request: the server sent the whole
                    # file; what was given already is skipped.
                    skip = reached if response.status == 200 else 0
                    at = 0 if response.status == 200 else reached
                    expected = None if response.content_length is None else at + response.content_length
                    async for data in response.content.iter_chunked(piece):
                        if skip:
                            dropped = min(skip, len(data))
                            data, skip, at = data[dropped:], skip - dropped, at + dropped
                        if end is not None and at + len(data) > end:
                            data = data[:end - at]
                        if data:
                            at += len(data)
                            reached = at
                            failures = 0
                            yield data
                        if end is not None and reached >= end:
                            return
                    if expected is not None and reached < expected:
                        raise _TryAgain(f"the body ended at byte {reached} of {expected}")
                    if end is not None and reached < end:
                        raise ReadFailure(f"cannot read it: the file ends at byte {reached}, before byte {end}")
                    return
            except (_TryAgain, aiohttp.ClientError, asyncio.TimeoutError) as error:
                failures += 1
                why = str(error) or type(error).__name__
                if failures > retries:
                    raise ReadFailure(f"cannot read it: {why} (tried {retries + 1} times)",
                                      getattr(error, "status", None)) from error
                await asyncio.sleep(min(_FIRST_WAIT * 2 ** (failures - 1), _LONGEST_WAIT))
