#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes korvel(3), the C library's manual page, from lib/korvel.h.

The header's comments are the library's contracts: the page is made of them,
so that the two never say different things.  A "/* ---- Title ---- */" line
starts a section; a comment followed by declarations becomes the
declarations, then the comment as a paragraph.

Usage: header_to_man.py KORVEL_H VERSION DATE OUT
"""
import re
import sys


def roff_text(line):
    """One line of prose as roff: backslashes and leading dots made safe."""
    line = line.replace("\\", "\\e").replace("-", "\\-").replace("\u2026", "...")  # an ellipsis in any locale
    return "\\&" + line if line.startswith((".", "'")) else line


def comment_lines(block):
    """The text of a /* ... */ block, its frame and leading stars removed."""
    lines = []
    for line in block.splitlines():
        line = re.sub(r"^\s*/\*+ ?|\s*\*+/\s*$|^\s*\* ?", "", line)
        lines.append(line.rstrip())
    while lines and not lines[0]:
        lines.pop(0)
    while lines and not lines[-1]:
        lines.pop()
    return lines


def paragraphs(lines):
    """Prose as roff: a blank line a new paragraph, indented lines kept as laid out."""
    out = [".PP"]
    for line in lines:
        if not line:
            out.append(".PP")
        elif line.startswith(("  ", "-")) or re.match(r"^\w+\s{2,}", line):
            out += [".nf", roff_text(line), ".fi"]
        else:
            out.append(roff_text(line))
    return out


def declaration(code):
    """Declarations as roff, laid out as in the header, without the export macros."""
    code = re.sub(r"\b(KORVEL_API|KORVEL_NODISCARD) ", "", code)
    return [".PP", ".nf", ".ft B"] + [roff_text(line.rstrip()) for line in code.splitlines() if line.strip()] + [".ft R", ".fi"]


def page(header, version, date):
    body = header[header.index("#ifdef __cplusplus"):]  # past the export macros
    body = body[: body.rindex("#ifdef __cplusplus")]
    intro = comment_lines(re.search(r"/\*\n \* korvel\.h:.*?\*/", header, re.S).group(0))[1:]
    out = [
        ".\\\" Made from lib/korvel.h by man/header_to_man.py: change the header, not this page.",
        f'.TH KORVEL 3 {date} "Korvel {version}" "Library Functions Manual"',
        ".SH NAME",
        "korvel \\- FlashGet, QQ Whirlwind and Thunder links in C",
        ".SH SYNOPSIS",
        ".nf",
        ".B #include <korvel.h>",
        ".PP",
        "Link with \\fI\\-lkorvel\\fR (\\fBpkg\\-config \\-\\-cflags \\-\\-libs korvel\\fR).",
        ".fi",
        ".SH DESCRIPTION",
    ] + paragraphs(intro)
    # Comments and the code that follows each, in order.
    for match in re.finditer(r"(/\*.*?\*/)|((?:(?!/\*)[^\n]*\n)+)", body[body.index("\n") + 1:], re.S):
        comment, code = match.group(1), match.group(2)
        if comment:
            title = re.match(r"/\* ---- (.*?) -+ \*/", comment)
            if title:
                out += [".SH " + title.group(1).upper()]
            else:
                out += paragraphs(comment_lines(comment))
        elif code and code.strip() and not code.strip().startswith("extern"):
            out += declaration(code)
    out += [
        ".SH SEE ALSO",
        ".BR korvel\\-cli (1),",
        ".BR korvel\\-crawl (1)",
    ]
    return "\n".join(out) + "\n"


def main():
    source, version, date, target = sys.argv[1:]
    with open(source, encoding="utf-8") as f:
        text = page(f.read(), version, date)
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
