#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Puts the page together as one file: web/page/index.html with its style,
its scripts, the worker's source (korvel-core.js; web/common/korvel.js;
web/page/worker.js) and the WebAssembly as base64 inside it, so that it works
opened from disk with nothing else to load.  The WebAssembly is taken out of
korvel-core.js, where Emscripten put it, so that the worker's source is small
and quick to start: the page hands it to the worker (web/page/boot.js).

Usage: build_page.py KORVEL_CORE_JS OUT_HTML
"""
import pathlib
import re
import sys

here = pathlib.Path(__file__).resolve().parent


def script_text(text, name):
    # Inside <script>, "</script" would end the element early.
    if "</script" in text.lower() or "<!--" in text:
        sys.exit(f"build_page: {name} holds text that would end its <script> element")
    return text


# Where Emscripten's single-file build keeps its WebAssembly.
WASM_URL = re.compile(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"')


def split_wasm(core):
    """korvel-core.js without its WebAssembly, and the WebAssembly's base64."""
    found = WASM_URL.findall(core)
    if len(found) != 1 or not found[0].startswith("AGFzbQ"):  # "\0asm"
        sys.exit("build_page: korvel-core.js needs its WebAssembly inside, once")
    return WASM_URL.sub('"data:application/octet-stream;base64,"', core), found[0]


def main():
    core_js, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    core, wasm = split_wasm(core_js.read_text(encoding="utf-8"))
    worker = "\n".join(script_text(text, name) for text, name in (
        (core, core_js.name),
        ((here / "common" / "korvel.js").read_text(encoding="utf-8"), "korvel.js"),
        ((here / "page" / "worker.js").read_text(encoding="utf-8"), "worker.js")))
    page = (here / "page" / "index.html").read_text(encoding="utf-8")
    for mark, text in (("/*@STYLE@*/", (here / "page" / "style.css").read_text(encoding="utf-8")),
                       ("/*@WORKER@*/", worker),
                       ("/*@WASM@*/", wasm),
                       ("/*@BOOT@*/", script_text((here / "page" / "boot.js").read_text(encoding="utf-8"), "boot.js")),
                       ("/*@PAGE@*/", script_text((here / "page" / "page.js").read_text(encoding="utf-8"), "page.js"))):
        if page.count(mark) != 1:
            sys.exit(f"build_page: index.html needs {mark} once")
        page = page.replace(mark, text)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(page, encoding="utf-8")


main()
