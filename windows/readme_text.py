#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows zip's README.txt: the part of README.md's Windows section
between its two marks, as plain text for Notepad.  Headings are underlined,
code blocks indented, inline code loses its backticks (and is quoted where
it holds a blank), and `<version>` becomes the version.  Markdown that it does not turn into plain text
(tables, links, emphasis) stops it, so that none reaches the zip.

Usage: readme_text.py README.md VERSION README.txt
"""
import re
import sys

BEGINS = "<!-- README.txt begins"
ENDS = "<!-- README.txt ends -->"
NOT_PLAIN = re.compile(r"`|\*\*|\]\(|^\s*\|.*\|\s*$|<!--|^#")


def section(markdown):
    """The lines between the marks."""
    lines = markdown.splitlines()
    begins = [i for i, line in enumerate(lines) if line.startswith(BEGINS)]
    ends = [i for i, line in enumerate(lines) if line == ENDS]
    if len(begins) != 1 or len(ends) != 1 or ends[0] < begins[0]:
        raise SystemExit(f"readme_text: README.md needs one '{BEGINS} ...' line and one '{ENDS}' after it")
    return lines[begins[0] + 1:ends[0]]


def plain_text(lines, version):
    out = []
    prose = []  # lines of text since the last code block: inline code may span two
    in_code = False

    def end_prose():
        # Inline code loses its backticks; a stretch of it with a blank in it
        # keeps quotes, so that it still reads as one.
        text = re.sub(r"`([^`]+)`", lambda code: f'"{code[1]}"' if re.search(r"\s", code[1]) else code[1],
                      "\n".join(prose))
        prose.clear()
        for line in text.split("\n"):
            heading = re.match(r"#{2,4} (.+)$", line)
            if heading:
                underline = "-" if any(out) else "="  # the first heading is the title
                out.extend([heading.group(1), underline * len(heading.group(1))])
            elif NOT_PLAIN.search(line):
                raise SystemExit(f"readme_text: this line of the section is Markdown that plain text lacks: {line}")
            else:
                out.append(line)

    for line in lines:
        if line.startswith("```"):
            if not in_code:
                end_prose()
            in_code = not in_code
        elif in_code:
            out.append("    " + line if line else "")
        else:
            prose.append(line)
    if in_code:
        raise SystemExit("readme_text: a code block in the section is not closed")
    end_prose()
    text = "\n".join(out).strip("\n") + "\n"
    return re.sub(r"\n{3,}", "\n\n", text).replace("<version>", version)


def main():
    source, version, target = sys.argv[1:4]
    with open(source, encoding="utf-8") as readme:
        text = plain_text(section(readme.read()), version)
    with open(target, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


if __name__ == "__main__":
    main()
