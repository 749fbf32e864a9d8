#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the crawl benchmark's web archives: wget crawls a site served on
127.0.0.1 (tests/crawl/link_site.py's server) whose pages are cut from
make_scan_page.py's real-looking HTML, one crawl per file, as a crawler
writes them (.warc.gz, a gzip member per record); a third of the pages are
sent gzip-encoded and a third chunked.  Two sets of FILES files: pages with
few links (few-N.warc.gz) and pages dense with links (dense-N.warc.gz).

Usage: make_crawl_data.py OUT_DIR FILES PAGES_PER_FILE
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "crawl"))
from link_site import Page, SiteServer  # noqa: E402  pylint: disable=wrong-import-position

POOL = 64           # distinct pages of each kind
PAGE_BYTES = 160_000


def pool(kind, links_per_mb):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "page.html")
        size_mb = POOL * PAGE_BYTES // 1_000_000 + 1
        subprocess.run([sys.executable, os.path.join(HERE, "make_scan_page.py"), path, str(size_mb),
                        str(links_per_mb * size_mb)], check=True)
        with open(path, "rb") as f:
            text = f.read()
    pages, at = [], 0
    for _ in range(POOL):
        end = text.find(b"\n", at + PAGE_BYTES)
        end = len(text) if end < 0 else end + 1
        pages.append(text[at:end])
        at = end
    return [page for page in pages if page]


def main():
    out_dir, files, per_file = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    os.makedirs(out_dir, exist_ok=True)
    site = {}
    for kind, links_per_mb in (("few", 40), ("dense", 4000)):
        bodies = pool(kind, links_per_mb)
        for file in range(files):
            index = []
            for number in range(per_file):
                path = f"/{kind}/{file}/{number}.html"
                style = (file + number) % 3
                site[path] = Page(path, bodies[(file * per_file + number) % len(bodies)], "utf-8", [],
                                  "gzip" if style == 1 else None, style == 2)
                index.append(f'<a href="{number}.html">{number}</a>')
            front = f"/{kind}/{file}/"
            site[front] = Page(front, ("<html><body>" + "\n".join(index) + "</body></html>").encode(), "utf-8", [])
    with SiteServer(site) as server:
        for kind in ("few", "dense"):
            for file in range(files):
                base = os.path.join(out_dir, f"{kind}-{file:02d}")
                subprocess.run(["wget", "-q", "-r", "-l", "1", "--no-parent", "-e", "robots=off", "--delete-after",
                                "-nd", "-P", base + ".files", f"--warc-file={base}", "--no-warc-keep-log",
                                "--no-warc-digests", f"{server.url}/{kind}/{file}/"], check=False, timeout=600)
                os.rmdir(base + ".files") if os.path.isdir(base + ".files") and not os.listdir(base + ".files") else None


if __name__ == "__main__":
    main()
