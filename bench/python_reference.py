#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The plain Python loop that korvel-cli's batches are measured against.

Usage: python_reference.py all|plain < lines > results

Does for each line what `korvel-cli -t all` or `korvel-cli -t plain` does with
the default charset, for the addresses and links of make_bench_data.py: the
same bytes come out.  'all' writes each address's flashget://, qqdl:// and
thunder:// links; 'plain' decodes each link and shows the address as UTF-8:
bytes that are no UTF-8 are read as GBK, and so are bytes whose UTF-8 reading
a person would not take among Chinese ones (korvel-cli's `auto` rule).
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


def script_of(c):
    """1 Latin, 2 Greek, 4 Cyrillic, 0 no letter: the scripts a word can be in."""
    if c.isascii() and c.isalpha() or "\u00c0" <= c <= "\u024f" and c not in "\u00d7\u00f7":
        return 1
    if "\u0386" <= c <= "\u03ce" and c != "\u0387":
        return 2
    return 4 if "\u0400" <= c <= "\u045f" else 0


def reads_as_gbk(address):
    """korvel-cli's auto rule: whether decoded bytes are shown as GBK."""
    try:
        text = address.decode("utf-8")
    except UnicodeDecodeError:
        return True
    if text.isascii() or any(ord(c) >= 0x800 for c in text):
        return False
    odd = c1 = False
    common_gbk_only = all(ord(c) < 0x80 or (ord(c) & 0x3F) | 0x80 >= 0xA1 for c in text)
    run = []  # the letters of the current word

    def end_run():
        wide = [c for c in run if ord(c) >= 0x80]
        scripts = 0
        for c in run:
            scripts |= script_of(c)
        in_a_word = (not wide or scripts == 1 and any(c.isascii() for c in run)
                     or scripts in (2, 4) and len(run) >= 2)
        run.clear()
        return not in_a_word

    for c in text:
        if script_of(c):
            run.append(c)
            continue
        odd |= end_run()
        c1 |= 0x80 <= ord(c) < 0xA0
        odd |= ord(c) >= 0xC0
    odd |= end_run()
    return c1 or (odd and common_gbk_only)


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
            if reads_as_gbk(address):
                address = address.decode("gbk").encode("utf-8")
            out.write(address + b"\n")


if __name__ == "__main__":
    if len(sys.argv) != 2 or sys.argv[1] not in ("all", "plain"):
        sys.exit(__doc__)
    main(sys.argv[1])
