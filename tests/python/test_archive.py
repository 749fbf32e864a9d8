# SPDX-License-Identifier: MIT
"""korvel.archive, and korvel.scan of a crawl's files: korvel-cli --scan's
reading of a file, compressed or not, a web archive or not, given a piece at
a time, whatever the file's name, from one thread at a time."""
import gzip
import io
import json
import os
import threading
import warnings

import pytest
from conftest import cli_fields, link_fields

import korvel
from korvel import archive

PAGE = b'<a href="thunder://QUFodHRwOi8vYS5jb20vWlo=">a</a>\n'


def zstd_frame(data):
    """A zstd frame that holds `data` in raw blocks: the format's simplest."""
    frame = bytearray(b"\x28\xb5\x2f\xfd\x00\x58")  # no checksum; a window of 2 MiB
    blocks = [data[at:at + (128 << 10)] for at in range(0, len(data), 128 << 10)] or [b""]
    for i, block in enumerate(blocks):
        header = (len(block) << 3) | (i == len(blocks) - 1)  # a raw block; the last says so
        frame += header.to_bytes(3, "little") + block
    return bytes(frame)


def warc_record(number, page, body):
    http = (b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: %d\r\n\r\n" % len(body)
            + body)
    header = (f"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: {page}\r\n"
              f"WARC-Record-ID: <urn:uuid:00000000-0000-0000-0000-{number:012d}>\r\n"
              f"Content-Type: application/http; msgtype=response\r\nContent-Length: {len(http)}\r\n\r\n").encode()
    return header + http + b"\r\n\r\n"


def warc_records(page_bytes):
    bodies = [page_bytes, "中文 qqdl://YWJj\n Thunder://QUFhYmNaWg%3D%3D/".encode(), b"no links", page_bytes[:300]]
    return [warc_record(number, f"http://example.com/{number}/页", body) for number, body in enumerate(bodies)]


@pytest.fixture(scope="module")
def crawl_files(fixtures):
    """A page and a web archive, as korvel-cli reads them: plain, gzip (one
    member each record, or one for all), zstd."""
    page = (fixtures / "links_page.html").read_bytes()
    records = warc_records(page)
    warc = b"".join(records)
    return {
        "page.gz": gzip.compress(page),
        "page.zst": zstd_frame(page),
        "x.warc": warc,
        "x.warc.gz": b"".join(gzip.compress(record) for record in records),
        "x.warc.zst": zstd_frame(warc),
        "two-members.gz": gzip.compress(page[:1000]) + gzip.compress(page[1000:]),
    }


@pytest.mark.parametrize("name", ["page.gz", "page.zst", "x.warc", "x.warc.gz", "x.warc.zst", "two-members.gz"])
def test_scan_reads_a_crawl_s_file_as_korvel_cli_does(cli, tmp_path, crawl_files, name):
    data = crawl_files[name]
    path = tmp_path / name
    path.write_bytes(data)
    out, err, status = cli("--scan", "--json", str(path))
    assert status == 0, err
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # and no damage
        found = list(korvel.scan(data))
        with open(path, "rb") as f:
            from_file = list(korvel.scan(f))
            f.seek(0)
            from_archive = list(archive.ArchiveScan(f, name).links())
    assert link_fields(found) == cli_fields(out) and len(found) > 10
    assert from_file == from_archive == found
    if "warc" in name:
        assert {link.page for link in found} == {f"http://example.com/{n}/页" for n in (0, 1, 3)}
        assert all(link.record.startswith("<urn:uuid:") for link in found)
    else:  # each link as a scan of the page itself gives it, notices and all
        assert found == list(korvel.scan(gzip.decompress(crawl_files["page.gz"])))


def test_a_scanner_tells_a_crawl_s_file_by_its_first_bytes_however_they_come(crawl_files):
    for name in ("x.warc.gz", "page.zst", "x.warc"):
        data = crawl_files[name]
        whole = list(korvel.scan(data))
        for cut in range(1, 8):
            scanner = korvel.Scanner()
            found = [link for at in range(0, cut) for link in scanner.feed(data[at:at + 1])]
            assert found + scanner.feed(data[cut:]) + scanner.finish() == whole, (name, cut)
        # After finish, a new input: told again by its own first bytes.
        scanner = korvel.Scanner()
        assert scanner.feed(data) + scanner.finish() == whole
        assert [link.address for link in scanner.feed(b"qqdl://YWJj ") + scanner.finish()] == ["abc"]
        assert scanner.feed(data) + scanner.finish() == whole
    # Bytes that only start like one are text.
    for text in (b"\x1f", b"WARC", b"WARC qqdl://YWJj", b"\x28\xb5 qqdl://YWJj"):
        scanner = korvel.Scanner()
        found = [link for byte in range(len(text)) for link in scanner.feed(text[byte:byte + 1])] + scanner.finish()
        assert [(link.offset, link.address) for link in found] == ([(text.index(b"qqdl"), "abc")] if b"qqdl" in text else [])


def test_an_exact_scan_of_a_crawl_s_file_is_refused():
    with pytest.raises(korvel.ArgumentError, match="tolerant=False reads text alone"):
        list(korvel.scan(gzip.compress(PAGE), tolerant=False))
    assert [link.link for link in korvel.scan(PAGE, tolerant=False)] == ["thunder://QUFodHRwOi8vYS5jb20vWlo="]


def test_damage_is_warned_of_in_korvel_cli_s_words(cli, tmp_path):
    member = gzip.compress(b"x qqdl://YWJj y\n" * 200)
    for name, data in {"cut.gz": member + member[:-30], "corrupt.gz": member[:20] + b"\xff" * 10 + member[30:] + member}.items():
        path = tmp_path / name
        path.write_bytes(data)
        out, err, status = cli("--scan", "--json", str(path))
        assert status == 1
        said = [line.split(f"{path}: ", 1)[1] for line in err.splitlines() if "byte offset" in line]
        assert said
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            found = list(korvel.scan(data))
        assert [str(w.message) for w in caught if w.category is korvel.DamageWarning] == said
        assert all(w.filename == __file__ for w in caught)
        assert link_fields(found) == cli_fields(out)
        with open(path, "rb") as f:
            scan = archive.ArchiveScan(f, name)
            assert list(scan.links()) == found
        assert scan.damage == said and scan.counts["damaged"] == len(said) and scan.counts["links"] == len(found)


def test_lines_equal_korvel_cli_for_a_name_that_is_no_utf_8(cli, tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"caf\xe9.html")  # what os.listdir(bytes) would give
    with open(path, "wb") as f:
        f.write(PAGE)
    expected, _, status = cli("--scan", "--json", path)
    assert status == 0
    for name in (path, os.fsdecode(path)):  # bytes, or the str that os.fsdecode makes of them
        with open(path, "rb") as f:
            assert b"".join(archive.ArchiveScan(f, name)) == expected


def test_feeding_after_finish_starts_a_new_input(crawl_files):
    scanner = archive.ArchiveScanner("x")
    first = scanner.feed(crawl_files["x.warc.gz"]) + scanner.finish()
    counts = scanner.counts()
    assert scanner.feed(b"qqdl://YWJj") + scanner.finish() == \
        b'{"file":"x","line":1,"offset":0,"input":"qqdl://YWJj","address":"abc","flashget":' \
        b'"flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=","qqdl":"qqdl://YWJj","thunder":"thunder://QUFhYmNaWg==",' \
        b'"repairs":[]}\n'
    assert scanner.counts() == {"bytes": 11, "scanned": 11, "records": 0, "links": 1, "damaged": 0}
    assert scanner.feed(crawl_files["x.warc.gz"]) + scanner.finish() == first and scanner.counts() == counts
    assert counts["records"] == 4 and counts["links"] == first.count(b"\n")


def test_a_feed_larger_than_a_piece_gives_every_line():
    # The scanner takes at most 1 MiB a call; the module feeds it the rest.
    big = PAGE * ((3 << 20) // len(PAGE))
    scanner = archive.ArchiveScanner("x")
    lines = scanner.feed(big) + scanner.finish()
    assert lines.count(b"\n") == big.count(b"\n")
    assert json.loads(lines.splitlines()[-1])["line"] == big.count(b"\n")


def test_a_view_with_a_step_is_a_type_error():
    scanner = archive.ArchiveScanner("x")
    with pytest.raises(TypeError, match="bytes are one run"):
        scanner.feed(memoryview(PAGE + PAGE)[::2])


def test_one_thread_at_a_time():
    # Tried again until the second thread meets the first under way (which
    # the scheduler may not allow at once on a busy machine).
    data = PAGE * (1 << 18)
    refused = 0
    for _ in range(20):
        scanner = archive.ArchiveScanner("x")
        fed = []
        feeding = threading.Thread(target=lambda: fed.append(scanner.feed(data)))
        feeding.start()
        while feeding.is_alive():
            try:
                scanner.counts()
            except korvel.BusyError:
                refused += 1
        feeding.join()
        assert fed and fed[0].count(b"\n") == 1 << 18
        if refused:
            break
    assert refused > 0, "the second thread never met the first under way"


def test_a_record_s_links_are_those_of_its_payload_alone(crawl_files):
    body = "中文 qqdl://YWJj\n Thunder://QUFhYmNaWg%3D%3D/".encode()
    alone = list(korvel.scan(body))
    in_record = [link for link in korvel.scan(crawl_files["x.warc.gz"]) if link.page == "http://example.com/1/页"]
    assert [link[:6] for link in in_record] == [link[:6] for link in alone] and len(alone) == 2


class Trickle:
    """A file object that gives a few bytes a read."""

    def __init__(self, data):
        self.data = io.BytesIO(data)

    def read(self, size=-1):
        return self.data.read(min(size, 3) if size >= 0 else 3)

    def readinto(self, buffer):
        return self.data.readinto(memoryview(buffer)[:3])


def test_a_file_that_gives_a_few_bytes_a_read(crawl_files):
    for name in ("x.warc.gz", "page.zst"):
        data = crawl_files[name]
        assert list(korvel.scan(Trickle(data))) == list(korvel.scan(data))
