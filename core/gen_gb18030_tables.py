#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes core/gb18030_tables.h, GB18030's codes beyond GBK, read off glibc.

Usage: gen_gb18030_tables.py OUTPUT.h

Run by hand on a machine with glibc's GB18030 converter; its output is kept in
the tree, so that every build, whatever its C library (or none, as in
WebAssembly), writes and reads the same bytes.  It holds:

- the two-byte codes that GB18030 reads and GBK does not (the user-defined
  areas, and the characters added after GBK), as runs of consecutive codes
  for consecutive characters;
- the four-byte codes of the Basic Multilingual Plane, as ranges of
  consecutive codes that stand for consecutive characters.

The characters outside the Basic Multilingual Plane need no table: they follow
each other from 90 30 81 30 on.  The script checks that glibc writes each
character as exactly the code that it reads back, so that one table serves
both ways; the core's tests hold the tables equal to the converter.
"""
import platform
import sys

from glibc_iconv import convert, converter


FOUR_BYTE_BMP_CODES = 39420  # 81 30 81 30 to 84 31 A4 39




def four_byte_code(linear):
    b3, linear = 0x30 + linear % 10, linear // 10
    b2, linear = 0x81 + linear % 126, linear // 126
    b1, b0 = 0x30 + linear % 10, 0x81 + linear // 10
    return bytes([b0, b1, b2, b3])


def linear_of(code):
    return (((code[0] - 0x81) * 10 + code[1] - 0x30) * 126 + code[2] - 0x81) * 10 + code[3] - 0x30


def main(output):
    to_gbk, from_gbk = converter(b"GBK", b"UTF-8"), converter(b"UTF-8", b"GBK")
    to_gb18030, from_gb18030 = converter(b"GB18030", b"UTF-8"), converter(b"UTF-8", b"GB18030")

    def read(cd, code):
        text = convert(cd, code)
        text = text.decode("utf-8") if text else ""
        return ord(text) if len(text) == 1 else None

    # Two-byte codes beyond GBK.
    pairs = []
    for lead in range(0x81, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFF)):
            code = bytes([lead, trail])
            character = read(from_gb18030, code)
            if character is not None and read(from_gbk, code) is None:
                pairs.append((lead << 8 | trail, character))

    # Four-byte codes of the Basic Multilingual Plane: ranges where code and
    # character step together; a range with no character has None.
    ranges = []
    for linear in range(FOUR_BYTE_BMP_CODES):
        character = read(from_gb18030, four_byte_code(linear))
        if ranges:
            start, first = ranges[-1]
            if (first is None and character is None) or (
                first is not None and character is not None and character - first == linear - start
            ):
                continue
        ranges.append((linear, character))

    # Every character that GBK does not write must be written as the code read
    # back above (or not at all), so that the tables serve both ways.
    written_as = {character: code.to_bytes(2, "big") for code, character in pairs}
    for start, end, first in zip([r[0] for r in ranges], [r[0] for r in ranges[1:]] + [FOUR_BYTE_BMP_CODES], [r[1] for r in ranges]):
        if first is not None:
            for linear in range(start, end):
                written_as[first + linear - start] = four_byte_code(linear)
    for character in range(0x80, 0x110000):
        if 0xD800 <= character < 0xE000:
            continue
        utf8 = chr(character).encode("utf-8")
        if character < 0x10000 and convert(to_gbk, utf8):
            continue
        written = convert(to_gb18030, utf8)
        if character >= 0x10000 and character not in written_as:
            expected = four_byte_code(linear_of(b"\x90\x30\x81\x30") + character - 0x10000)
        else:
            expected = written_as.get(character)
        if written != expected:
            sys.exit(f"gen_gb18030_tables: U+{character:04X} is written as {written!r}, read back from {expected!r}")

    # Two-byte codes in runs: consecutive codes (trail bytes 40-7E, 80-FE in
    # order) that stand for consecutive characters.
    def pair_index(code):
        trail = code & 0xFF
        return (code >> 8) * 190 + trail - (0x41 if trail > 0x7F else 0x40)

    runs = []
    for code, character in pairs:
        if runs:
            first_code, first, count = runs[-1]
            if pair_index(code) == pair_index(first_code) + count and character == first + count:
                runs[-1][2] += 1
                continue
        runs.append([code, character, 1])
    in_ranges = {first + linear - start for start, end, first in zip([r[0] for r in ranges], [r[0] for r in ranges[1:]] + [FOUR_BYTE_BMP_CODES], [r[1] for r in ranges]) if first is not None for linear in range(start, end)}
    if in_ranges & {character for _, character in pairs}:
        sys.exit("gen_gb18030_tables: a character has both a two-byte and a four-byte code")

    def character_literal(character):
        return "kNoCharacter" if character is None else f"0x{character:04X}"

    with open(output, "w", encoding="ascii") as out:
        out.write(
            "// SPDX-License-Identifier: MIT\n"
            f"// Made by core/gen_gb18030_tables.py from the GB18030 converter of glibc {platform.libc_ver()[1]}.\n"
            "// GB18030's codes beyond GBK, for gb18030.cpp alone.\n"
            "#pragma once\n\n"
            "#include <cstdint>\n\n"
            "namespace korvel::charset::detail {\n\n"
            "// `count` two-byte codes from `first_code` on, in the order of codes (trail\n"
            "// bytes 40 to 7E, then 80 to FE), stand for as many characters from\n"
            "// `first_character` on.  Only codes that GBK does not read are here.\n"
            "struct Gb18030PairRun {\n"
            "  std::uint16_t first_code;\n"
            "  char32_t first_character;\n"
            "  std::uint16_t count;\n"
            "};\n\n"
            "// The four-byte codes of the Basic Multilingual Plane, numbered from\n"
            "// 81 30 81 30 (0) to 84 31 A4 39 (kGb18030FourByteBmpCodes - 1): the\n"
            "// codes from `first_index` up to the next row's stand for consecutive\n"
            "// characters from `first_character` on, or for none.\n"
            "inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;\n"
            f"inline constexpr std::uint32_t kGb18030FourByteBmpCodes = {FOUR_BYTE_BMP_CODES};\n"
            "struct Gb18030FourByteRange {\n"
            "  std::uint32_t first_index;\n"
            "  char32_t first_character;\n"
            "};\n\n"
            "inline constexpr Gb18030PairRun kGb18030PairRuns[] = {\n"
        )
        for code, character, count in runs:
            out.write(f"    {{0x{code:04X}, 0x{character:04X}, {count}}},\n")
        out.write("};\n\ninline constexpr Gb18030FourByteRange kGb18030FourByteRanges[] = {\n")
        for linear, character in ranges:
            out.write(f"    {{{linear}, {character_literal(character)}}},  // {four_byte_code(linear).hex(' ').upper()}\n")
        out.write("};\n\n}  // namespace korvel::charset::detail\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
