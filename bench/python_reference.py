#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The plain Python loop that korvel-cli's batches are measured against.

Usage: python_reference.py all|plain < lines > results

Does for each line what `korvel-cli -t all` or `korvel-cli -t plain` does with
the default charset, for the addresses and links of make_bench_data.py: the
same bytes come out.  'all' writes each address's flashget://, qqdl:// and
thunder:// links; 'plain' decodes each link and shows the address as UTF-8
(kept as it is when it already is UTF-8, else read as GBK).
"""
import base64
import sys

FORMS = ((b"thunder://", 2, 2), (b"flashget://", 10, 10), (b"qqdl://", 0, 0))


def plain_address(line):
    for prefix, head, tail in FORMS:
        if line.startswith(prefix):
            wrapped = base64.b64decode(line[len(prefix):]).split(b"\0", 1)[0]
            return wrapped[head:len(wrapped) - tail] if len(wrapped) > head + tail else b""
    return line


def main(mode):
    out = sys.stdout.buffer
    for line in sys.stdin.buffer:
        if line.endswith(b"\n"):
            line = line[:-2] if line.endswith(b"\r\n") else line[:-1]
        if not line:
            continue
        if mode == "all":
            address = plain_address(line.decode("utf-8").encode("gbk"))
            out.write(b"flashget://" + base64.b64encode(b"[FLASHGET]" + address + b"[FLASHGET]") + b"\n")
            out.write(b"qqdl://" + base64.b64encode(address) + b"\n")
            out.write(b"thunder://" + base64.b64encode(b"AA" + address + b"ZZ") + b"\n")
        else:
            address = plain_address(line)
            try:
                address.decode("utf-8")
            except UnicodeDecodeError:
                address = address.decode("gbk").encode("utf-8")
            out.write(address + b"\n")


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("all", "plain"):
        sys.exit(__doc__)
    main(sys.argv[1])
