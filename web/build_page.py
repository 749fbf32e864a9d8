#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the page together as one file: web/page/index.html with its style,
its scripts, the worker's source (the npm package's korvel/core, web/npm/core.js,
then web/page/worker.js, as one classic script) and the library's WebAssembly,
gzip-compressed, as base64, so that it works opened from disk with nothing
else to load.  The page's content security policy allows its own scripts and
style by their hashes, computed here, and nothing else.

The worker is a classic script, not a module: Chromium refuses a module
worker made from a Blob by a page opened from disk (file://), and a classic
one starts in every browser however the page was opened.

Usage: build_page.py KORVEL_WASM OUT_HTML
"""
import base64
import gzip
import hashlib
import pathlib
import re
import sys

here = pathlib.Path(__file__).resolve().parent


def read(path):
    text = (here / path).read_text(encoding="utf-8")
    # Inside <script> or <style>, "</script" would end the element early.
    if "</script" in text.lower() or "</style" in text.lower() or "<!--" in text:
        sys.exit(f"build_page: {path} holds text that would end its element")
    return text


def classic_script(path):
    """A module that imports nothing, as a classic script: its exports become
    plain declarations of the worker's global scope."""
    text = re.sub(r"^export (?=(async )?(function|class|const|let) )", "", read(path), flags=re.M)
    left = re.search(r"^\s*(import|export)\b", text, flags=re.M)
    if left:
        sys.exit(f"build_page: {path} still has '{left.group(1)}' where a classic script can have none")
    return text


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode() + "'"


def main():
    wasm, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    # Each element's text as it stands between its tags, which is what its hash covers.
    style = "\n" + read("page/style.css") + "\n"
    boot = "\n" + read("page/boot.js") + "\n"
    scripts = "\n" + "\n".join(read(name) for name in ("page/text_view.js", "page/scan_table.js", "page/page.js")) + "\n"
    worker = "'use strict';\n" + "\n".join(classic_script(name) for name in ("npm/core.js", "page/worker.js"))
    policy = "; ".join([
        "default-src 'none'",
        f"script-src {digest(boot)} {digest(scripts)} 'wasm-unsafe-eval'",
        "worker-src blob:",
        "img-src data:",  # the page's icon, inline
        f"style-src {digest(style)}",
    ])
    page = (here / "page" / "index.html").read_text(encoding="utf-8")
    for mark, text in (("/*@POLICY@*/", policy),
                       ("\n/*@STYLE@*/\n", style),
                       ("/*@WORKER@*/", worker),
                       # Compressed, the WebAssembly is a third of its size: less for the page's
                       # parser to read before it starts, and for the worker to decode.
                       ("/*@WASM@*/", base64.b64encode(gzip.compress(wasm.read_bytes(), 9, mtime=0)).decode("ascii")),
                       ("\n/*@BOOT@*/\n", boot),
                       ("\n/*@PAGE@*/\n", scripts)):
        if page.count(mark) != 1:
            sys.exit(f"build_page: index.html needs {mark.strip()} once")
        page = page.replace(mark, text)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(page, encoding="utf-8")


main()
