#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the inputs of korvel-cli's whole-process benchmarks.

Usage: make_bench_data.py FOLDER BATCH_LINES HUGE_MIB [LINE_MIB]

  addresses     BATCH_LINES real-looking download addresses, one per line:
                30 to 120 bytes of UTF-8, ASCII mixed with Chinese
  thunder       the same addresses as thunder links (GBK inside), one per line
  huge.address  one address of random printable ASCII, three quarters of
                HUGE_MIB MiB, with its LF
  huge.thunder  its thunder link, HUGE_MIB MiB, with its LF
  huge.payload  the link's Base64 text alone (for base64 -d)
  huge.raw      the address alone, without LF (for base64 -w0)
  line.address  one line of LINE_MIB MiB (default 30) of random printable ASCII
  line.thunder  one thunder link of random printable text, LINE_MIB MiB
  line.html     one line of HTML, LINE_MIB MiB, that holds a link
                percent-encoded in another URL's query string

Everything comes from a fixed seed, so every run measures the same bytes.
"""
import base64
import random
import sys

HOSTS = ["dl", "down", "files", "mirror", "cdn", "soft", "pan", "media", "static", "update"]
DOMAINS = ["example.org", "example.com", "example.net", "xiazai.example.cn", "ruanjian.example.com.cn"]
SCHEMES = ["http://", "https://", "ftp://"]
WORDS = ["软件", "下载", "电影", "音乐", "高清", "中文", "字幕", "最新", "版本", "安装", "游戏", "工具",
         "合集", "官方", "免费", "绿色", "教程", "资料", "文档", "图片", "视频", "系统", "驱动", "补丁"]
ASCII_WORDS = ["setup", "release", "video", "music", "docs", "patch", "tools", "game", "driver",
               "update", "full", "portable", "x64", "win", "linux", "src", "data", "pack"]
EXTENSIONS = [".zip", ".rar", ".exe", ".mp4", ".mkv", ".iso", ".7z", ".pdf", ".apk", ".torrent"]


def address(rng):
    while True:
        parts = [rng.choice(SCHEMES), rng.choice(HOSTS), ".", rng.choice(DOMAINS)]
        for _ in range(rng.randint(1, 4)):
            segment = rng.choice(WORDS if rng.random() < 0.4 else ASCII_WORDS)
            if rng.random() < 0.3:
                segment += str(rng.randint(1, 2026))
            parts += ["/", segment]
        name = "".join(rng.choice(WORDS) if rng.random() < 0.5 else rng.choice(ASCII_WORDS)
                       for _ in range(rng.randint(1, 3)))
        parts += ["/", name, "_", str(rng.randint(0, 99999)), rng.choice(EXTENSIONS)]
        if rng.random() < 0.2:
            parts += ["?id=", str(rng.randint(1, 10**9)), "&t=", format(rng.getrandbits(32), "x")]
        text = "".join(parts).encode("utf-8")
        if 30 <= len(text) <= 120:
            return text


def main(folder, lines, huge_mib, line_mib):
    rng = random.Random(20261213)
    with open(f"{folder}/addresses", "wb") as plain, open(f"{folder}/thunder", "wb") as links:
        for _ in range(lines):
            text = address(rng)
            plain.write(text + b"\n")
            links.write(b"thunder://" + base64.b64encode(b"AA" + text.decode("utf-8").encode("gbk") + b"ZZ") + b"\n")

    size = huge_mib * 1024 * 1024 // 4 * 3 - 4  # so that the link's payload is HUGE_MIB MiB
    printable = bytes(range(0x21, 0x7F))
    raw = bytes(rng.choices(printable, k=size))
    payload = base64.b64encode(b"AA" + raw + b"ZZ")
    with open(f"{folder}/huge.raw", "wb") as out:
        out.write(raw)
    with open(f"{folder}/huge.address", "wb") as out:
        out.write(raw + b"\n")
    with open(f"{folder}/huge.payload", "wb") as out:
        out.write(payload)
    with open(f"{folder}/huge.thunder", "wb") as out:
        out.write(b"thunder://" + payload + b"\n")

    # One line of LINE_MIB MiB in three shapes, for the memory of each mode.
    line = line_mib * 1024 * 1024
    with open(f"{folder}/line.address", "wb") as out:
        out.write(bytes(rng.choices(printable, k=line - 1)) + b"\n")
    with open(f"{folder}/line.thunder", "wb") as out:
        raw = bytes(rng.choices(printable, k=(line - 11) // 4 * 3 - 4))
        out.write(b"thunder://" + base64.b64encode(b"AA" + raw + b"ZZ") + b"\n")
    with open(f"{folder}/line.html", "wb") as out:  # a link in a query string, percent-encoded
        raw = bytes(rng.choices(printable, k=int((line - 60) * 0.74)))  # Base64 is 4/3, less its escapes
        escaped = base64.b64encode(b"AA" + raw + b"ZZ").replace(b"/", b"%2F").replace(b"+", b"%2B").replace(b"=", b"%3D")
        out.write(b'<a href="/go?u=thunder%3A%2F%2F' + escaped + b'">link</a>\n')


if __name__ == "__main__":
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]) if len(sys.argv) == 5 else 30)
