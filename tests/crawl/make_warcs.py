#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the web archives that the crawl tests read: wget crawls the test
site (link_site.py) served on 127.0.0.1 into a .warc.gz (one gzip member per
record, as wget writes it) and an uncompressed .warc; a .warc.zst is the
same records as zstd frames; then hand-damaged copies.  Writes
expected.json: each page's URL with its links' addresses and its body, and
where the damage is.

Usage: make_warcs.py OUT_DIR [COPIES]   (COPIES: more crawls of the site, crawl-N.warc.gz)
"""
import base64
import gzip
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from link_site import SiteServer, make_site  # noqa: E402  pylint: disable=wrong-import-position


def wget(url, out_base, compress):
    command = ["wget", "-q", "-r", "-l", "inf", "--no-parent", "-e", "robots=off", "--delete-after", "-nd",
               "-P", out_base + ".files", f"--warc-file={out_base}", "--no-warc-keep-log", "--no-warc-digests"]
    if not compress:
        command.append("--no-warc-compression")
    subprocess.run(command + [url + "/"], check=False, timeout=120)
    return out_base + (".warc.gz" if compress else ".warc")


def members(data):
    """The gzip members of `data`: (offset, compressed bytes, decompressed bytes)."""
    found, at = [], 0
    while at < len(data):
        inflater = zlib.decompressobj(31)
        plain = inflater.decompress(data[at:])
        size = len(data) - at - len(inflater.unused_data)
        found.append((at, data[at:at + size], plain))
        at += size
    return found


def record_members(gz_path):
    with open(gz_path, "rb") as f:
        return members(f.read())


def zstd_frames(records, dictionary=None):
    frames = []
    with tempfile.TemporaryDirectory() as scratch:
        options = []
        if dictionary is not None:
            path = os.path.join(scratch, "dictionary")
            with open(path, "wb") as f:
                f.write(dictionary)
            options = ["-D", path]
        for plain in records:
            frames.append(subprocess.run(["zstd", "-q", "-c", "-3", *options], input=plain, stdout=subprocess.PIPE,
                                         check=True).stdout)
    return frames


def skippable_frame(nibble, data):
    """A zstd skippable frame (magic 0x184D2A5?): decoders pass over it."""
    return struct.pack("<II", 0x184D2A50 | nibble, len(data)) + data


def first_response(found, skip=0):
    """The index of the (skip+1)-th member holding a response to a page with links."""
    for i, (_, _, plain) in enumerate(found):
        if b"WARC-Type: response" in plain[:600] and b"/p/" in plain[:600]:
            if skip == 0:
                return i
            skip -= 1
    raise SystemExit("make_warcs: no response record in the crawl")


def target_of(plain):
    for line in plain[:2000].split(b"\r\n"):
        if line.startswith(b"WARC-Target-URI:"):
            return line.split(b":", 1)[1].strip().decode()
    return None


def arc_records(found):
    """The crawl's responses as ARC version 1 records, after the file's own
    description: each a line "URL IP DATE TYPE LENGTH" and the HTTP message."""
    description = b"1 0 Korvel tests\nURL IP-address Archive-date Content-type Archive-length\n"
    records = [b"filedesc://crawl.arc 0.0.0.0 20261214000000 text/plain %d\n%s\n" % (len(description), description)]
    for _, _, plain in found:
        header, _, block = plain.partition(b"\r\n\r\n")
        if b"WARC-Type: response" not in header:
            continue
        fields = dict(line.split(b": ", 1) for line in header.split(b"\r\n")[1:] if b": " in line)
        block = block[:int(fields[b"Content-Length"])]
        date = re.sub(rb"[^0-9]", b"", fields[b"WARC-Date"])[:14]
        url = fields[b"WARC-Target-URI"].strip(b"<>")
        records.append(b"%s 127.0.0.1 %s text/html %d\n%s\n" % (url, date, len(block), block))
    return records


def main():
    out_dir = sys.argv[1]
    copies = int(sys.argv[2]) if len(sys.argv) > 2 else 0
    os.makedirs(out_dir, exist_ok=True)
    site = make_site()
    with SiteServer(site) as server:
        gz = wget(server.url, os.path.join(out_dir, "crawl"), True)
        plain_warc = wget(server.url, os.path.join(out_dir, "crawl-plain"), False)
        for copy in range(copies):
            wget(server.url, os.path.join(out_dir, f"crawl-{copy}"), True)
    found = record_members(gz)
    expected = {"pages": {server.url + path: {"addresses": page.addresses,
                                               "body": base64.b64encode(page.body).decode()}
                          for path, page in site.items()},
                "damage": {}}

    # zstd: the same records, one frame each.
    frames = zstd_frames([plain for _, _, plain in found])
    with open(os.path.join(out_dir, "crawl.warc.zst"), "wb") as f:
        f.write(b"".join(frames))

    # The same responses as an ARC file, plain and a gzip member a record.
    arc = arc_records(found)
    with open(os.path.join(out_dir, "crawl.arc"), "wb") as f:
        f.write(b"".join(arc))
    with open(os.path.join(out_dir, "crawl.arc.gz"), "wb") as f:
        f.write(b"".join(gzip.compress(record, mtime=0) for record in arc))

    # Skippable frames first, where .warc.zst writers keep their dictionary,
    # and between frames: nothing for a reader of the frames.
    records = [plain for _, _, plain in found]
    dictionary = b"".join(records[:3])
    with open(os.path.join(out_dir, "skippable.warc.zst"), "wb") as f:
        f.write(skippable_frame(0xD, b"\x37\xa4\x30\xec" + dictionary[:512]) + b"".join(frames[:2]) +
                skippable_frame(0x0, b"") + b"".join(frames[2:]))
    # Frames compressed against that dictionary, which this reader does not
    # have: damage, never silence.
    with open(os.path.join(out_dir, "dictionary.warc.zst"), "wb") as f:
        f.write(skippable_frame(0xD, dictionary) + b"".join(zstd_frames(records, dictionary)))
    expected["damage"]["dictionary.warc.zst"] = {"offset": 8 + len(dictionary), "page": None}

    # A gzip member cut short in the middle of the file.
    cut = first_response(found, 2)
    offset, member, plain = found[cut]
    with open(os.path.join(out_dir, "member-cut.warc.gz"), "wb") as f:
        f.write(b"".join(m for _, m, _ in found[:cut]) + member[:len(member) // 2] +
                b"".join(m for _, m, _ in found[cut + 1:]))
    expected["damage"]["member-cut.warc.gz"] = {"offset": offset, "page": target_of(plain)}

    # A record whose Content-Length runs into the next record's member.
    long = first_response(found, 4)
    offset, member, plain = found[long]
    header, _, rest = plain.partition(b"\r\n\r\n")
    lines = [line if not line.startswith(b"Content-Length:") else
             b"Content-Length: %d" % (int(line.split(b":")[1]) + 5000) for line in header.split(b"\r\n")]
    regzipped = zlib.compressobj(6, zlib.DEFLATED, 31)
    regzipped = regzipped.compress(b"\r\n".join(lines) + b"\r\n\r\n" + rest) + regzipped.flush()
    with open(os.path.join(out_dir, "long-record.warc.gz"), "wb") as f:
        f.write(b"".join(m for _, m, _ in found[:long]) + regzipped + b"".join(m for _, m, _ in found[long + 1:]))
    expected["damage"]["long-record.warc.gz"] = {"offset": offset, "page": target_of(plain)}

    # A corrupt zstd frame.
    bad = first_response(found, 1)
    offset = sum(len(frame) for frame in frames[:bad])
    frame = bytearray(frames[bad])
    for at in range(len(frame) // 3, len(frame) // 3 + 16):
        frame[at] ^= 0x5A
    with open(os.path.join(out_dir, "frame-corrupt.warc.zst"), "wb") as f:
        f.write(b"".join(frames[:bad]) + bytes(frame) + b"".join(frames[bad + 1:]))
    expected["damage"]["frame-corrupt.warc.zst"] = {"offset": offset, "page": target_of(found[bad][2])}

    # An uncompressed archive that ends in the middle of its last response.
    with open(plain_warc, "rb") as f:
        data = f.read()
    last = data.rfind(b"WARC/1.0\r\nWARC-Type: response")
    block = data.find(b"\r\n\r\n", last) + 4
    length = int(data[last:block].split(b"Content-Length:")[1].split(b"\r\n")[0])
    with open(os.path.join(out_dir, "cut.warc"), "wb") as f:
        f.write(data[:block + length * 3 // 4])
    expected["damage"]["cut.warc"] = {"offset": last, "page": target_of(data[last:])}

    with open(os.path.join(out_dir, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f, ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
