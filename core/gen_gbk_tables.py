#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the GBK tables of korvel's charset conversion, read off the C library.

Usage: gen_gbk_tables.py OUTPUT.cpp

The tables say, for every character of the Basic Multilingual Plane, what the
C library's GBK converter (iconv) writes for it, and for every byte and byte
pair of GBK, what it reads.  They are made at build time so that they are the
converter's own; a test holds them equal to it over every code point.
"""
import sys

from glibc_iconv import convert, converter


def main(output):
    to_gbk = converter(b"GBK", b"UTF-8")
    from_gbk = converter(b"UTF-8", b"GBK")

    # Character -> GBK code: 0 none, below 0x100 one byte, else lead * 256 + trail.
    gbk_of = [0] * 0x10000
    for code in range(0x80, 0x10000):
        if 0xD800 <= code < 0xE000:
            continue
        written = convert(to_gbk, chr(code).encode("utf-8"))
        if written and len(written) <= 2:
            gbk_of[code] = int.from_bytes(written, "big")

    def read(data):
        written = convert(from_gbk, data)
        if not written:
            return 0
        text = written.decode("utf-8")
        return ord(text) if len(text) == 1 and ord(text) < 0x10000 else 0

    # Byte 0x80 + i alone -> character, and pair (0x81 + i, 0x40 + j) -> character; 0 none.
    single = [read(bytes([0x80 + i])) for i in range(0x80)]
    pairs = [read(bytes([lead, trail])) for lead in range(0x81, 0xFF) for trail in range(0x40, 0xFF)]

    def rows(values):
        return ",\n".join("    " + ", ".join(str(v) for v in values[i : i + 16]) for i in range(0, len(values), 16))

    with open(output, "w", encoding="ascii") as out:
        out.write(
            "// Made by core/gen_gbk_tables.py from the C library's GBK converter.\n"
            '#include "gbk_tables.h"\n\n'
            "namespace korvel::charset::detail {\n\n"
            f"const std::uint16_t kGbkOfCharacter[0x10000] = {{\n{rows(gbk_of)}}};\n\n"
            f"const std::uint16_t kCharacterOfGbkByte[0x80] = {{\n{rows(single)}}};\n\n"
            f"const std::uint16_t kCharacterOfGbkPair[kGbkLeads * kGbkTrails] = {{\n{rows(pairs)}}};\n\n"
            "}  // namespace korvel::charset::detail\n"
        )


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
