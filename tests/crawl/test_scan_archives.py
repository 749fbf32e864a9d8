# SPDX-License-Identifier: MIT
"""korvel-cli --scan over web archives that wget wrote: every link of every
page, whatever the compression and the HTTP encoding; damage named and
passed over; files scanned at once printed in the order given."""
import json
import os
import pty
import shutil
import subprocess

import pytest
from conftest import scan

WHOLE = ["crawl.warc.gz", "crawl-plain.warc", "crawl.warc.zst", "skippable.warc.zst"]
DAMAGED = ["member-cut.warc.gz", "long-record.warc.gz", "frame-corrupt.warc.zst", "cut.warc"]


def links_by_page(out):
    pages = {}
    for line in out.decode().splitlines():
        link = json.loads(line)
        pages.setdefault(link["page"], []).append(link)
    return pages


@pytest.mark.parametrize("name", WHOLE)
def test_every_link_of_every_page_with_its_page_record_and_body_offset(cli, warcs, name):
    folder, expected = warcs
    status, out, err = scan(cli, "--json", name, cwd=folder)
    assert (status, err) == (0, "")
    found = links_by_page(out)
    assert sorted(found) == sorted(expected["pages"])
    for url, page in expected["pages"].items():
        links = found[url]
        assert [link["address"] for link in links] == page["addresses"], url
        assert len({link["record"] for link in links}) == 1
        assert links[0]["record"].startswith("<urn:uuid:")
        for link in links:
            # Offsets and lines count in the body as a browser reads it:
            # de-chunked and decoded.
            found_at = link["offset"]
            assert page["body"][found_at:found_at + len(link["input"].encode())] == link["input"].encode(), url
            assert page["body"][:found_at].count(b"\n") + 1 == link["line"]
            assert link["file"] == name


@pytest.mark.parametrize("name", ["crawl.arc", "crawl.arc.gz"])
def test_an_arc_file_is_read_record_by_record_as_a_warc_is(cli, warcs, name):
    folder, expected = warcs
    status, out, err = scan(cli, "--json", name, cwd=folder)
    assert (status, err) == (0, "")
    status, warc, _ = scan(cli, "--json", "crawl-plain.warc", cwd=folder)
    # The same links at the same places of the same pages; an ARC record has no ID.
    without_record = [{key: value for key, value in json.loads(line).items() if key not in ("record", "file")}
                      for line in warc.decode().splitlines()]
    arc = [json.loads(line) for line in out.decode().splitlines()]
    assert [link["file"] for link in arc] == [name] * len(arc)
    assert [{key: value for key, value in link.items() if key != "file"} for link in arc] == without_record
    assert sorted(links_by_page(out)) == sorted(expected["pages"])


def test_plain_output_is_links_only_and_the_same_from_standard_input(cli, warcs):
    folder, expected = warcs
    status, out, _ = scan(cli, "crawl.warc.gz", cwd=folder)
    assert status == 0
    every = [address for page in expected["pages"].values() for address in page["addresses"]]
    assert sorted(out.decode().splitlines()) == sorted(every)
    with open(folder / "crawl.warc.gz", "rb") as f:
        assert scan(cli, stdin=f.read())[1] == out


def test_compression_is_told_by_the_bytes_not_the_name(cli, warcs, tmp_path):
    folder, _ = warcs
    reference = scan(cli, "--json", "page", cwd=folder)
    for name in WHOLE:
        shutil.copy(folder / name, tmp_path / "page")
        status, out, _ = scan(cli, "page", cwd=tmp_path)
        assert status == 0
        assert out == scan(cli, name, cwd=folder)[1]
    assert reference[0] == 1  # no such file in the folder


def test_frames_against_a_dictionary_it_lacks_are_damage_never_silence(cli, warcs):
    folder, expected = warcs
    status, out, err = scan(cli, "--json", "dictionary.warc.zst", cwd=folder)
    assert status == 1
    offset = expected["damage"]["dictionary.warc.zst"]["offset"]
    assert f"korvel-cli: warning: dictionary.warc.zst: byte offset {offset}: zstd frame is corrupt" in err, err
    # What it could read is what the pages hold, nothing made up.
    for url, links in links_by_page(out).items():
        assert [link["address"] for link in links] == expected["pages"][url]["addresses"], url


@pytest.mark.parametrize("name", DAMAGED)
def test_damage_is_named_by_file_and_offset_and_the_rest_is_scanned(cli, warcs, name):
    folder, expected = warcs
    damage = expected["damage"][name]
    status, out, err = scan(cli, "--json", name, cwd=folder)
    assert status == 1
    assert f"korvel-cli: warning: {name}: byte offset {damage['offset']}: " in err, err
    found = links_by_page(out)
    damaged_page = damage["page"].strip("<>")
    for url, page in expected["pages"].items():
        if url != damaged_page:
            assert [link["address"] for link in found.get(url, [])] == page["addresses"], url


def test_jobs_print_in_the_order_given_as_one_by_one(cli, warcs):
    folder, _ = warcs
    names = WHOLE + DAMAGED + ["missing.warc"] + WHOLE
    one_by_one = [scan(cli, "--json", "-j", "1", name, cwd=folder) for name in names]
    status, out, err = scan(cli, "--json", "-j", "3", *names, cwd=folder)
    assert out == b"".join(result[1] for result in one_by_one)
    assert status == 1
    # Warnings in the same order too ("no link found" is said once, at the end).
    assert err == "".join(result[2] for result in one_by_one)


@pytest.mark.parametrize("value", ["0", "x", "-1", "2000"])
def test_jobs_must_be_a_whole_number(cli, value):
    status, out, err = scan(cli, "-j", value, "-")
    assert (status, out) == (2, b"")
    assert f"invalid number of jobs '{value}'" in err


def test_progress_counts_files_bytes_and_links(cli, warcs):
    folder, expected = warcs
    status, _, err = scan(cli, "--progress", *WHOLE, cwd=folder)
    assert status == 0
    last = err.strip().splitlines()[-1]
    links = len(WHOLE) * sum(len(page["addresses"]) for page in expected["pages"].values())
    assert last.startswith(f"korvel-cli: {len(WHOLE)}/{len(WHOLE)} files, ") and last.endswith(f" {links} links"), last


def test_standard_input_named_twice_is_read_once_whatever_the_jobs(cli, warcs):
    folder, _ = warcs
    records = (folder / "crawl-plain.warc").read_bytes()
    data = records * 200  # long enough for two threads to take turns at it
    one_by_one = scan(cli, "--json", "-j", "1", "-", "-", stdin=data)
    assert scan(cli, "--json", "-j", "4", "-", "-", stdin=data) == one_by_one
    by_name = scan(cli, "--json", "crawl-plain.warc", cwd=folder)[1].replace(b'"file":"crawl-plain.warc"', b'"file":"-"')
    assert one_by_one[1].startswith(by_name) and one_by_one[1].count(b"\n") == 200 * by_name.count(b"\n")


def response_record(uri, headers, payload):
    http = b"HTTP/1.1 200 OK\r\n" + headers + b"Content-Length: %d\r\n\r\n" % len(payload) + payload
    return (b"WARC/1.0\r\nWARC-Type: response\r\nWARC-Record-ID: <urn:uuid:1>\r\nWARC-Target-URI: <" + uri +
            b">\r\nContent-Type: application/http;msgtype=response\r\nContent-Length: %d\r\n\r\n" % len(http) +
            http + b"\r\n\r\n")


def test_what_an_archive_says_reaches_the_terminal_escaped(cli, tmp_path):
    # A crafted record: its address would set the terminal's title and clear
    # the screen, and holds bytes that are no UTF-8; its Content-Encoding too.
    crafted = response_record(b"http://x/\x1b]0;title\x07\x1b[2J\xff", b"Content-Encoding: we\x1b[1mird\r\n", b"zz")
    good = response_record(b"http://good/", b"", b'<a href="thunder://QUFodHRwOi8vYS5jb20vWlo=">a</a>')
    (tmp_path / "crafted.warc").write_bytes(crafted + good)
    status, out, err = scan(cli, "crafted.warc", cwd=tmp_path)
    assert (status, out) == (1, b"http://a.com/\n")
    assert "\x1b" not in err and "\x07" not in err and "\ufffd" not in err, repr(err)
    assert ("the record of http://x/\\x1B]0;title\\x07\\x1B[2J\\xFF: its body's Content-Encoding "
            "'we\\x1B[1mird' is not one Korvel reads") in err, err


def test_progress_on_a_terminal_is_redrawn_with_no_escape_sequence(cli, warcs):
    # Spaces and carriage returns alone: a Windows console would show an
    # escape sequence as text.
    folder, _ = warcs
    controller, terminal = pty.openpty()
    try:
        done = subprocess.run([cli, "--scan", "--progress", *DAMAGED, *WHOLE], cwd=folder, stdout=subprocess.DEVNULL,
                              stderr=terminal, timeout=120, check=False)
        os.close(terminal)
        shown = b""
        while True:
            try:
                piece = os.read(controller, 65536)
            except OSError:  # the terminal's other side has closed: all is read
                break
            if not piece:
                break
            shown += piece
    finally:
        os.close(controller)
    assert done.returncode == 1
    assert b"\x1b" not in shown, shown
    assert b"korvel-cli: warning: member-cut.warc.gz: byte offset" in shown
    files = len(WHOLE + DAMAGED)
    assert f"korvel-cli: {files}/{files} files, ".encode() in shown.rstrip().splitlines()[-1]
    assert shown.rstrip().endswith(b" links"), shown[-200:]
