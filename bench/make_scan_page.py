#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a saved web page of about SIZE_MB megabytes holding LINKS download
links, for the scan benchmark: varied, real-looking HTML (navigation, forum
posts in Chinese and English, scripts, JSON blobs, style rules, dates, other
URLs) with thunder://, flashget:// and qqdl:// links in attributes, text,
script strings and JSON, some with the damage pages do to them (&amp; tails,
percent escapes, capital schemes).

Usage: make_scan_page.py OUT SIZE_MB LINKS
"""
import base64
import random
import sys

WORDS_EN = ("download mirror release notes setup installer archive update patch driver manual video season "
            "episode album track version stable beta build checksum size speed server region backup").split()
WORDS_ZH = ("下载 镜像 发布 说明 安装 程序 压缩包 更新 补丁 驱动 手册 视频 第一季 专辑 版本 稳定 测试 校验 "
            "大小 速度 服务器 地区 备份 高清 字幕 国语 中字 完整版 合集 软件 游戏 资料").split()
HOSTS = ("example.com", "mirror.example.net", "files.example.org", "dl.example.cn", "cdn.example.com.cn")
EXTS = ("zip", "rar", "7z", "exe", "iso", "mkv", "mp4", "pdf", "apk", "tar.gz")
FORMS = {"thunder": (b"thunder://", b"AA", b"ZZ"), "flashget": (b"flashget://", b"[FLASHGET]", b"[FLASHGET]"),
         "qqdl": (b"qqdl://", b"", b"")}


def address(rng):
    path = "/".join(rng.choice(WORDS_EN + WORDS_ZH) for _ in range(rng.randint(1, 3)))
    name = f"{rng.choice(WORDS_EN)}-{rng.randint(1, 2024)}.{rng.choice(EXTS)}"
    text = f"http://{rng.choice(HOSTS)}/{path}/{name}"
    return text.encode(rng.choice(("gbk", "utf-8")))


def link(rng):
    form = rng.choice(tuple(FORMS))
    prefix, head, tail = FORMS[form]
    payload = base64.b64encode(head + address(rng) + tail).decode()
    roll = rng.random()
    if roll < 0.1:
        payload = payload.replace("=", "%3D")
    elif roll < 0.2 and form == "flashget":
        payload += f"&amp;{rng.randint(1000, 99999)}"
    scheme = prefix.decode()
    if rng.random() < 0.05:
        scheme = scheme.capitalize()
    return scheme + payload


def sentence(rng, words):
    sep = "" if words is WORDS_ZH else " "
    return sep.join(rng.choice(words) for _ in range(rng.randint(6, 18)))


def block(rng, with_link):
    kind = rng.randrange(6)
    words = rng.choice((WORDS_EN, WORDS_ZH))
    url = f"https://{rng.choice(HOSTS)}/{rng.choice(WORDS_EN)}?id={rng.randint(1, 10**6)}&amp;page={rng.randint(1, 99)}"
    found = link(rng) if with_link else url
    if kind == 0:
        return f'<li class="item-{rng.randint(1, 50)}"><a href="{found}" title="{sentence(rng, words)}">{sentence(rng, words)}</a></li>\n'
    if kind == 1:
        return f"<p>{sentence(rng, words)}: {found} ({rng.randint(1, 4000)} MB, {rng.randint(2001, 2024)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d})</p>\n"
    if kind == 2:
        return f"<script>var u{rng.randint(1, 999)} = '{found}'; if (window.x) {{ go(u, {rng.random():.4f}); }}</script>\n"
    if kind == 3:
        return f'<script type="application/json">{{"id":{rng.randint(1, 10**6)},"name":"{sentence(rng, words)}","url":"{found}","ok":true}}</script>\n'
    if kind == 4:
        return f'<div style="color:#{rng.randint(0, 0xFFFFFF):06x};margin:{rng.randint(0, 20)}px" data-src="{found}">{sentence(rng, words)}</div>\n'
    return f'<tr><td>{rng.randint(1, 9999)}</td><td>{sentence(rng, words)}</td><td><a href="{found}">{rng.choice(WORDS_ZH)}</a></td></tr>\n'


def main():
    out, size_mb, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(20240601)
    target = size_mb * 1000 * 1000
    # Blocks with and without links, in the ratio that spreads the links over
    # the whole page.
    pieces, written, placed, blocks = [], 0, 0, 0
    with open(out, "w", encoding="utf-8") as page:
        page.write('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>资源</title></head><body>\n')
        while written < target or placed < links:
            blocks_left = max(target - written, 1) / (written / blocks if blocks else 200)
            with_link = placed < links and rng.random() < (links - placed) / blocks_left
            text = block(rng, with_link)
            placed += with_link
            blocks += 1
            pieces.append(text)
            written += len(text.encode("utf-8"))
            if len(pieces) >= 4096:
                page.write("".join(pieces))
                pieces.clear()
        page.write("".join(pieces))
        page.write("</body></html>\n")


if __name__ == "__main__":
    main()
