# SPDX-License-Identifier: MIT
"""A small web site of pages with download links, served on 127.0.0.1 for
wget to crawl into web archives (make_warcs.py): links in attributes, text,
scripts and JSON, UTF-8 and GBK pages, and some pages sent gzip- or
deflate-encoded, chunked, or both.  Each page knows the addresses of the
links it holds, so a test can tell what a scan should find."""
import base64
import gzip
import http.server
import json
import random
import threading
import zlib

FORMS = {"thunder": ("thunder://", b"AA", b"ZZ"), "flashget": ("flashget://", b"[FLASHGET]", b"[FLASHGET]"),
         "qqdl": ("qqdl://", b"", b"")}
WORDS = "镜像 下载 高清 字幕 软件 游戏 资料 合集 release setup patch driver".split()


class Page:
    def __init__(self, path, body, charset, addresses, coding=None, chunked=False):
        self.path = path
        self.body = body            # the bytes as a browser would read them
        self.charset = charset
        self.addresses = addresses  # of its links, in order
        self.coding = coding        # "gzip", "deflate" or None
        self.chunked = chunked


def _link(rng, address, charset):
    form = rng.choice(sorted(FORMS))
    prefix, head, tail = FORMS[form]
    return prefix + base64.b64encode(head + address.encode(charset) + tail).decode()


def _page(rng, number, charset, links, coding, chunked):
    addresses = [f"http://dl{number}.example.com/{rng.choice(WORDS)}/{i}-{rng.choice(WORDS)}.zip" for i in range(links)]
    parts = [f'<!doctype html><html><head><meta charset="{charset}"><title>第{number}页</title></head><body>\n']
    for i, address in enumerate(addresses):
        link = _link(rng, address, charset)
        kind = i % 4
        if kind == 0:
            parts.append(f'<li><a href="{link}">{rng.choice(WORDS)} {i}</a></li>\n')
        elif kind == 1:
            parts.append(f"<p>下載{link} 提取码 {rng.randint(1000, 9999)}</p>\n")
        elif kind == 2:
            escaped = json.dumps({"url": link}).replace("/", "\\/")
            parts.append(f"<script>var item = {escaped};</script>\n")
        else:
            parts.append(f"<p>{' '.join(rng.choice(WORDS) for _ in range(30))}</p>\n<p>({link})</p>\n")
        parts.append(f"<p>{' '.join(rng.choice(WORDS) for _ in range(rng.randint(5, 60)))}</p>\n")
    parts.append(f'<a href="/p/{number + 1}.html">next</a></body></html>\n')
    body = "".join(parts).encode(charset)
    return Page(f"/p/{number}.html", body, charset, addresses, coding, chunked)


def make_site(pages=12, seed=7):
    """The site's pages by path: a front page listing every other page."""
    rng = random.Random(seed)
    site = {}
    kinds = [("utf-8", None, False), ("gbk", None, False), ("utf-8", "gzip", False), ("gbk", None, True),
             ("utf-8", "gzip", True), ("utf-8", "deflate", False)]
    for number in range(pages):
        charset, coding, chunked = kinds[number % len(kinds)]
        page = _page(rng, number, charset, 3 + number % 5, coding, chunked)
        site[page.path] = page
    index = "".join(f'<a href="{path}">{path}</a>\n' for path in site)
    front_address = "http://example.com/front.iso"
    front = (f'<html><body><a href="{_link(rng, front_address, "utf-8")}">front</a>\n{index}</body></html>\n').encode()
    site["/"] = Page("/", front, "utf-8", [front_address])
    notes = "Release notes\nqqdl://" + base64.b64encode(b"http://example.com/notes.txt").decode() + "\n"
    site["/notes.txt"] = Page("/notes.txt", notes.encode(), "utf-8", ["http://example.com/notes.txt"])
    site["/"].body = site["/"].body.replace(b"</body>", b'<a href="/notes.txt">notes</a></body>')
    return site


def _encoded(page):
    if page.coding == "gzip":
        return gzip.compress(page.body, mtime=0)
    if page.coding == "deflate":
        return zlib.compress(page.body)
    return page.body


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    site = {}

    def do_GET(self):  # noqa: N802 (the standard library's name)
        page = self.site.get(self.path)
        if page is None:
            self.send_error(404)
            return
        data = _encoded(page)
        self.send_response(200)
        kind = "text/plain" if page.path.endswith(".txt") else "text/html"
        self.send_header("Content-Type", f"{kind}; charset={page.charset}")
        if page.coding:
            self.send_header("Content-Encoding", page.coding)
        if page.chunked:
            # Small chunks, so that links straddle them.
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(data), 97):
                piece = data[at:at + 97]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

    def log_message(self, *args):
        pass


class SiteServer:
    """Serves `site` on 127.0.0.1 at a free port while in a with block."""

    def __init__(self, site):
        handler = type("Handler", (_Handler,), {"site": site})
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def __enter__(self):
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
