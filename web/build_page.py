#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the page together as one file: web/page/index.html with its style,
its script, and the worker's source (korvel-core.js, the WebAssembly inside
it; web/common/korvel.js; web/page/worker.js) inside it, so that it works
opened from disk with nothing else to load.

Usage: build_page.py KORVEL_CORE_JS OUT_HTML
"""
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent


def script_text(text, name):
    # Inside <script>, "</script" would end the element early.
    if "</script" in text.lower() or "<!--" in text:
        sys.exit(f"build_page: {name} holds text that would end its <script> element")
    return text


def main():
    core_js, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    worker = "\n".join(script_text(path.read_text(encoding="utf-8"), path.name) for path in (
        core_js, here / "common" / "korvel.js", here / "page" / "worker.js"))
    page = (here / "page" / "index.html").read_text(encoding="utf-8")
    for mark, text in (("/*@STYLE@*/", (here / "page" / "style.css").read_text(encoding="utf-8")),
                       ("/*@WORKER@*/", worker),
                       ("/*@PAGE@*/", script_text((here / "page" / "page.js").read_text(encoding="utf-8"), "page.js"))):
        if page.count(mark) != 1:
            sys.exit(f"build_page: index.html needs {mark} once")
        page = page.replace(mark, text)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(page, encoding="utf-8")


main()
