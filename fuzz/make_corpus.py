#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are the cases that the codec, link and converter tests hold in
their tables, and a few links as they turn up in practice: Chinese addresses
in GBK and in UTF-8, links without padding, links broken by blanks and line
breaks.  The tolerant reader and the scanner start from the web page in
tests/fixtures and the links in it.  Run it again after changing it; it replaces the folders whole.
"""
import base64
import pathlib
import re
import shutil

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

FORMS = {  # prefix, marker before, marker after
    "thunder": (b"thunder://", b"AA", b"ZZ"),
    "flashget": (b"flashget://", b"[FLASHGET]", b"[FLASHGET]"),
    "qqdl": (b"qqdl://", b"", b""),
}


def link(form, address, pad=True):
    prefix, head, tail = FORMS[form]
    payload = base64.b64encode(head + address + tail)
    return prefix + (payload if pad else payload.rstrip(b"="))


ADDRESSES = {
    "ascii": b"http://example.com/files/setup-1.2.exe",
    "gbk-chinese": "http://example.com/下载/说明文档.txt".encode("gbk"),
    "utf8-chinese": "http://example.com/下载/说明文档.txt".encode("utf-8"),
    "gbk-full-width-space": "ftp://例子.cn/文件\u3000名.rar".encode("gbk"),
    "gb18030-four-byte": "http://example.com/\u337b\U0001f600.zip".encode("gb18030"),
    "ed2k": b"ed2k://|file|a.b.c.iso|734003200|0123456789ABCDEF0123456789ABCDEF|/",
    "empty": b"",
    "one-byte": b"x",
}

# Text for the decoder: each row of the decoder's rule table, then damaged
# payloads of real links.
DECODE_ROWS = {
    "full-group": b"YWJj",
    "pad-two": b"YQ==",
    "pad-one": b"YWI=",
    "last-group-trimmed": b"YWJjZA==",
    "no-padding": b"YQ",
    "no-padding-second-group": b"YWJjZA",
    "one-character": b"Y",
    "spaces": b"  Y W J j  ",
    "full-width-space": b"YW\xa1\xa1Jj",
    "space-after-high-byte": b"YW\xb0 Jj",
    "lone-high-byte-at-end": b"YWJj\xb0",
    "crlf": b"YW\r\nJj",
    "cr-space-lf": b"YW\r \nJj",
    "pair-made-by-deletion": b"YW\r\r\n\nJj",
    "lone-lf": b"YW\nJj",
    "tab": b"YW\tJj",
    "padding-inside": b"YQ==YWJj",
    "slots-carry-over": b"YWJjY=AAYWJj",
    "ends-at-first-character": b"YWJj=",
    "only-pad": b"=",
    "only-spaces": b"    ",
    "only-crlf": b"\r\n\r\n",
    "lower-case": b"ywjj",
    "zero-byte-inside": b"YW\x00Jj",
    "all-high-bytes": bytes(range(0x80, 0x100)),
    "every-byte": bytes(range(256)),
}


def damaged(payload):
    """A payload as mail and chat programs leave it."""
    wrapped = b"\r\n".join(payload[i:i + 76] for i in range(0, len(payload), 76))
    return {
        "wrapped-crlf": wrapped,
        "wrapped-lf": wrapped.replace(b"\r\n", b"\n"),
        "blanks": b" " + b" ".join(payload[i:i + 8] for i in range(0, len(payload), 8)) + b" ",
        "full-width-blanks": b"\xa1\xa1".join(payload[i:i + 12] for i in range(0, len(payload), 12)),
        "no-padding": payload.rstrip(b"="),
        "trailing-newline": payload + b"\r\n",
    }


def slug(text):
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-")


def write(target, seeds):
    folder = CORPUS / target
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    for name, data in seeds.items():
        (folder / slug(name)).write_bytes(data)


def decode_seeds():
    seeds = dict(DECODE_ROWS)
    for name, address in ADDRESSES.items():
        payload = link("thunder", address)[len(b"thunder://"):]
        seeds[f"{name}-thunder-payload"] = payload
        for how, text in damaged(payload).items():
            seeds[f"{name}-thunder-payload-{how}"] = text
    return seeds


# The link target's first byte picks a prefix to put before the rest:
# 0 none, 1 thunder://, 2 flashget://, 3 qqdl://.
SELECT = {"": b"\x00", "thunder": b"\x01", "flashget": b"\x02", "qqdl": b"\x03"}


def link_seeds():
    seeds = {}
    for name, address in ADDRESSES.items():
        seeds[f"plain-{name}"] = SELECT[""] + address
        for form, (prefix, _, _) in FORMS.items():
            whole = link(form, address)
            payload = whole[len(prefix):]
            seeds[f"{form}-{name}"] = SELECT[""] + whole
            seeds[f"{form}-{name}-no-padding"] = SELECT[""] + link(form, address, pad=False)
            for how, text in damaged(payload).items():
                seeds[f"{form}-{name}-{how}"] = SELECT[form] + text
    for row, text in DECODE_ROWS.items():
        seeds[f"qqdl-payload-{row}"] = SELECT["qqdl"] + text
        seeds[f"thunder-payload-{row}"] = SELECT["thunder"] + text
    seeds["prefix-alone"] = SELECT["thunder"]
    seeds["capital-prefix"] = SELECT[""] + b"Thunder://QUFhYmNaWg=="
    seeds["blank-before-prefix"] = SELECT[""] + b" thunder://QUFhYmNaWg=="
    seeds["short-of-prefix"] = SELECT[""] + b"thunder:/"
    seeds["link-inside-link"] = SELECT[""] + link("qqdl", link("thunder", b"abc"))
    seeds["wrapper-cut-by-count"] = SELECT["thunder"] + b"YWJjZGVm"
    seeds["high-bytes-after-prefix"] = SELECT["qqdl"] + b"YWJj" + bytes(range(0x80, 0x100))
    return seeds


CHARSET_TEXT = {
    "ascii": b"http://example.com/a b",
    "utf8-chinese": "下载地址：http://例子.中国/文件.zip".encode("utf-8"),
    "gbk-chinese": "下载地址：http://例子.中国/文件.zip".encode("gbk"),
    "utf8-not-in-gbk": "\u337b\u20ac\U0001f600\u00e9".encode("utf-8"),
    "gb18030-four-byte": "\u337b\U0001f600".encode("gb18030"),
    "utf8-full-width-space": "文件\u3000名".encode("utf-8"),
    "lone-surrogate": b"a\xed\xa0\x80b",
    "overlong-zero": b"a\xc0\x80b",
    "truncated-sequence": b"ab\xe4\xb8",
    "invalid-bytes": b"\xff\xfe\x80abc",
    "gbk-lead-at-end": b"abc\xd6",
    "high-bytes": bytes(range(0x80, 0x100)),
    "zero-byte": b"a\x00\xd6\xd0",
    "utf8-that-is-valid-gbk": "中文".encode("utf-8"),
    "language-tag": "F)\U000e0000".encode("utf-8"),
    "private-use-without-gb18030-code": "a\ue78db".encode("utf-8"),
    "gbk-name-that-is-valid-utf8": "支.txt".encode("gbk"),
    "gbk-names-that-are-valid-utf8": "小说 学习2.zip 毛毛".encode("gbk"),
    "utf8-latin-that-is-valid-gbk": "café Größe niño".encode("utf-8"),
    "utf8-cyrillic-that-is-valid-gbk": "кино.mp4".encode("utf-8"),
    "c1-control": b"a\xc2\x85b",
}


def options_seeds():
    vectors = {
        "all-forms": ["abc"],
        "one-form": ["-t", "qqdl", "abc"],
        "attached-value": ["-tplain", "qqdl://YWJj"],
        "long-option": ["--to", "thunder", "--charset", "gbk", "中文"],
        "long-option-equals": ["--to=flashget", "--charset=utf-8", "abc"],
        "end-of-options": ["-t", "qqdl", "--", "-t", "--help"],
        "dash-alone": ["-"],
        "empty-argument": [""],
        "help": ["-h"],
        "version": ["--version"],
        "help-and-addresses": ["abc", "--help", "def"],
        "unknown-option": ["-x"],
        "unknown-form": ["--to", "magnet", "abc"],
        "unknown-charset": ["-c", "latin1"],
        "missing-value": ["abc", "-t"],
        "missing-long-value": ["--charset"],
        "empty-long-value": ["--to=", "abc"],
        "value-looks-like-option": ["-t", "-c", "gbk"],
        "links-of-each-form": ["-t", "plain", "-c", "auto", link("thunder", ADDRESSES["gbk-chinese"]),
                               link("flashget", ADDRESSES["utf8-chinese"]), link("qqdl", b"a\x00b")],
        "invalid-utf8-address": ["-c", "gbk", b"\xff\xfeab"],
        "tolerant": ["--tolerant", "-t", "plain", "Thunder://QUFhYmNaWg==/"],
        "json": ["--json", "--tolerant", b"\xff\"\\", "qqdl://YWJj"],
        "json-exact": ["--json", "-t", "qqdl", "abc"],
        "scan": ["--scan", "-t", "all", "--json"],
        "prefixes-and-groups": ["--tol", "--js", "-htQQDL", "--to=Plain", "--c", "GB18030", "abc"],
        "ambiguous-prefix": ["--t", "plain"],
        "flag-with-value": ["--scan=yes"],
    }
    # Zero bytes separate the arguments.
    seeds = {name: b"\x00".join(a if isinstance(a, bytes) else a.encode("utf-8") for a in args)
             for name, args in vectors.items()}
    return seeds


# The converter target's first byte picks the form (mod 5: flashget, qqdl,
# thunder, plain, all), the charset (/5 mod 3: gbk, utf-8, auto) and the
# input kind (/15 mod 2: file, pipe).
def choice(form, charset, pipe=False):
    forms = ["flashget", "qqdl", "thunder", "plain", "all"]
    charsets = ["gbk", "utf-8", "auto"]
    return bytes([forms.index(form) + 5 * charsets.index(charset) + 15 * int(pipe)])


def converter_seeds():
    links = b"\n".join(link(form, address) for form in FORMS for address in
                       (ADDRESSES["ascii"], ADDRESSES["gbk-chinese"], ADDRESSES["utf8-chinese"]))
    addresses = "http://example.com/下载/文件.zip\nftp://例子.cn/资料 2024.rar\n".encode("utf-8")
    hostile = (b"ab\x00cd\n" + b"   \n" + b"\r\n" + b"thunder://\n" + b"qqdl://" + bytes(range(0x80, 0x100)) + b"\n"
               + b"\xff\xfe\n" + "\U0001f600".encode("utf-8") + b"\nabc\r")
    seeds = {
        "links-to-plain-auto": choice("plain", "auto") + links + b"\n",
        "links-to-plain-gbk-pipe": choice("plain", "gbk", pipe=True) + links.replace(b"\n", b"\r\n"),
        "links-to-plain-utf8": choice("plain", "utf-8") + links,
        "addresses-to-all-auto": choice("all", "auto") + addresses,
        "addresses-to-thunder-gbk-pipe": choice("thunder", "gbk", pipe=True) + addresses,
        "addresses-to-flashget-utf8": choice("flashget", "utf-8") + addresses.replace(b"\n", b"\r\n"),
        "links-to-qqdl-auto": choice("qqdl", "auto") + links,
        "hostile-lines-to-all": choice("all", "auto") + hostile,
        "hostile-lines-to-plain-pipe": choice("plain", "gbk", pipe=True) + hostile,
        "empty-lines": choice("qqdl", "auto") + b"\n\r\n\n\r\r\n",
        "last-line-without-lf": choice("qqdl", "auto") + b"abc\ndef",
        "last-line-ends-in-cr": choice("qqdl", "auto") + b"abc\r",
        "broken-links-to-plain": choice("plain", "auto") + b"thunder://QUFhYm NaWg\nqqdl://YW\tJj\nflashget://\n",
    }
    return seeds


FIXTURE = HERE.parent / "tests" / "fixtures" / "links_page.html"

# Links as found: what the tolerant reader's table holds, and the damage that
# web pages, forums and chats do.
FOUND_LINKS = {
    "referrer-tail": b"flashget://W0ZMQVNIR0VUXWh0dHA6Ly9hLmIvYy56aXBbRkxBU0hHRVRd&abc123",
    "trailing-slash": b"thunder://QUFodHRwOi8vYS5iL2MuemlwWlo=/",
    "percent-encoded": b"thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D",
    "capital-scheme": b"Thunder://QUFhYmNaWg==",
    "quoted": b'"thunder://QUFhYmNaWg=="',
    "angle-brackets": b"<thunder://QUFhYmNaWg==>",
    "full-width-quotes-utf8": "\u201cthunder://QUFhYmNaWg==\u201d".encode("utf-8"),
    "corner-brackets-gbk": "\u300cqqdl://YWJj\u300d".encode("gbk"),
    "html-references": b"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0&#61;&amp;abc123",
    "blanks-inside": b"thunder://QUFh\r\nYmNa\n Wg==",
    "url-safe": b"qqdl://aHR0cDovL2EuYi8_Pz8-",
    "stray-character": b"qqdl://YWJjZ",
    "extra-padding": b"qqdl://YWJj===",
    "markers-missing": b"thunder://YWJjZGVm",
    "zero-byte-inside": b"thunder://QUFhAGJaWg==",
    "nested": link("thunder", link("flashget", b"http://a.b/c.zip")),
    "nine-levels": None,  # filled in below
    "lone-reference": b"thunder://&#",
    "lone-percent": b"qqdl://%",
    "plain-address": " \u3000http://例子.cn/a b.zip ".encode("utf-8"),
}


# More of the table's rows: a slash added after a link without padding, an
# end marker left off, links inside the text of a post.
MORE_FOUND_LINKS = {
    "no-padding-and-slash-thunder": b"thunder://QUFhYmNaWg/",
    "no-padding-and-slash-qqdl": b"qqdl://YWJjZA/",
    "no-padding-and-slash-ending-a-group": b"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0/",
    "canonical-qqdl-ending-in-slash": b"qqdl://YWI/",
    "end-marker-missing": b"thunder://QUFodHRwOi8vYS5iL2Muemlw",
    "link-in-parentheses": b"(thunder://QUFhYmNaWg==)",
    "link-in-full-width-brackets": "\u3010thunder://QUFhYmNaWg==\u3011".encode("utf-8"),
    "link-after-gbk-label": "链接：thunder://QUFhYmNaWg==".encode("gbk"),
    "link-between-label-and-code": "下载地址: thunder://QUFhYmNaWg== 提取码 1234".encode("utf-8"),
    "several-links-in-text": b"1: qqdl://YWJj 2: qqdl://ZGVm",
    "decodes-to-a-control-byte": b"qqdl://Dw==",
}


def found_links():
    links = dict(FOUND_LINKS)
    nested = b"abc"
    for _ in range(9):
        nested = link("qqdl", nested)
    links["nine-levels"] = nested
    page = FIXTURE.read_bytes()
    for number, found in enumerate(re.findall(rb"(?i)(?:thunder|flashget|qqdl)://[A-Za-z0-9+/=_&#;%-]*", page)):
        links[f"fixture-link-{number}"] = found
    return links


# The tolerant target's first byte picks the form of the canonical link
# (mod 3) and the converter's charset (/3 mod 3: auto, gbk, utf-8).
def tolerant_seeds():
    seeds = {name: bytes([i % 9]) + found for i, (name, found) in enumerate(found_links().items())}
    seeds["all-links-as-lines"] = b"\x00" + b"\n".join(found_links().values())
    seeds["gbk-address"] = b"\x01" + "http://例子.中国/电影.mkv".encode("gbk")
    seeds["invalid-utf8-lines"] = b"\x08" + b"\xff\xfe\n\x80thunder://QUFh\xc3\n\"\xff\"\n"
    for i, (name, found) in enumerate(MORE_FOUND_LINKS.items()):
        seeds[name] = bytes([i % 9]) + found
    return seeds


# The scanner target's first byte picks the chunk size (mod 32, plus 1) and
# the scanner's buffer (/32, plus 1).
def scanner_seeds():
    page = FIXTURE.read_bytes()
    seeds = {
        "fixture-page": b"\xff" + page,
        "fixture-page-small-chunks": b"\x00" + page[:4000],
        "adjacent-links": b"\x03thunder://QUFhYmNaWg==thunder://YWJj qqdl://YWJj/qqdl://YWJj",
        "distractors": b"\x07thunderbird://x xthunder://QUFh thunder:/x thunder:// mythunder://QUFh 3qqdl://YWJj",
        "references-and-tails": b"\x21\"flashget://YWJj&amp;abc123&amp;x\" thunder://QUFh&#61;&quot; flashget://YWJj%26r1",
        "binary-around-links": b"\x05\x00\xff\xfe qqdl://YWJj\x00\x80thunder://QUFhYmNaWg==\xff",
        "cut-off-at-end": b"\x02see thunder://QUFhYm",
        "reference-cut-off": b"\x02thunder://QUFh&#6",
        "json-blob": b"\x09{\"a\":\"qqdl://YWJj\",\"b\":[\"Thunder://QUFh\"]}",
        "lines": b"\x04a\nb\r\n\nthunder://QUFh\nx qqdl://YWJj",
        "escaped-separators": b"\x06{\"u\":\"thunder:\\/\\/QUFh\\/YmNa\"} [\"qqdl:\\u002F\\u002fYWJj\\u003D\"] "
                              b"?u=thunder%3A%2F%2FQUFhYmNaWg%3D%3D&amp;r=1 thunder:\\/QUFh %3a%2f%2",
        "double-byte-before-scheme": b"\x0b\xcf\xc2\xdd\x64thunder://QUFh \xa8\xb3\xb9pqqdl://YWJj "
                                     b"\xd6\xd0xthunder://QUFh \xe4\xb8\xadxqqdl://YWJj u%3Dthunder://QUFh",
        "scheme-after-an-escape": b"\x0bflashget://YWJj%2dthunder://QUFh flashget://YWJj%2Dqqdl://YWJj",
    }
    return seeds


def main():
    write("fuzz_decode", decode_seeds())
    write("fuzz_link", link_seeds())
    write("fuzz_charset", CHARSET_TEXT)
    write("fuzz_options", options_seeds())
    write("fuzz_converter", converter_seeds())
    write("fuzz_tolerant", tolerant_seeds())
    write("fuzz_scanner", scanner_seeds())
    for folder in sorted(CORPUS.iterdir()):
        print(f"{folder.relative_to(HERE)}: {sum(1 for _ in folder.iterdir())} seeds")


if __name__ == "__main__":
    main()
