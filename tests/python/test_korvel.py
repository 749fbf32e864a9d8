# SPDX-License-Identifier: MIT
"""korvel for Python: the same results as korvel-cli, korvel's own errors
for bad arguments, and files read a piece at a time."""
import array
import gzip
import io
import json
import os
import pathlib
import pydoc
import re
import subprocess
import sys
import threading
import time
import warnings

import pytest
from conftest import cli_fields, link_fields

import korvel

ABC_LINKS = {
    "flashget": "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=",
    "qqdl": "qqdl://YWJj",
    "thunder": "thunder://QUFhYmNaWg==",
}

# Inputs of every kind, each read exactly and tolerantly, compared with
# korvel-cli --json line by line.
INPUTS = [
    "abc",
    "thunder://QUFhYmNaWg==",
    "flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=",
    "qqdl://1tDOxA==",
    "http://例子.中国/电影/星际穿越.mkv",
    "€😀",
    " <Thunder://QUFodHRwOi8vYS5iL2MuemlwWlo%3D/> ",
    "链接：qqdl://YWJj 提取码 1234",
    "thunder://QUFodHRwOi8vYS5iL2Mu",
    "thunder://",
    "qqdl://AQI=",
]


@pytest.mark.parametrize("text", INPUTS)
@pytest.mark.parametrize("tolerant", [False, True])
def test_convert_is_a_line_of_korvel_cli_json(cli, text, tolerant):
    options = ["--tolerant"] if tolerant else []
    out, _, status = cli("--json", *options, "--", text)
    assert status == 0
    result = korvel.convert(text, tolerant=tolerant)
    line = json.loads(out)
    assert (result.flashget, result.qqdl, result.thunder) == (line["flashget"], line["qqdl"], line["thunder"])
    assert result.plain == cli("-t", "plain", *options, "--", text)[0].decode("utf-8")[:-1]
    assert result.repairs == line["repairs"]
    assert ("repaired" in result.notices) == bool(result.repairs)
    for form in ("flashget", "qqdl", "thunder"):
        assert korvel.encode(text, form) == cli("-t", form, "--", text)[0].decode("ascii")[:-1]


@pytest.mark.parametrize("charset", ["auto", "gbk", "utf-8"])
def test_charsets_as_korvel_cli(cli, charset):
    for text in ["中文.txt", "qqdl://5Lit5paH", "qqdl://1tDOxA=="]:
        assert korvel.encode(text, "qqdl", charset) == cli("-c", charset, "-t", "qqdl", text)[0].decode()[:-1]
        plain = korvel.convert(text, charset).plain
        assert plain.encode("utf-8", "surrogateescape") == cli("-c", charset, "-t", "plain", text)[0][:-1]


def test_scan_lists_what_korvel_cli_lists(cli, fixtures):
    page = (fixtures / "links_page.html").read_bytes()
    out, _, _ = cli("--scan", "--json", stdin=page)
    found = list(korvel.scan(page))
    assert link_fields(found) == cli_fields(out) and len(found) > 10
    # The same page as str: the same links, each where its characters are.
    text = page.decode("utf-8", "surrogateescape")
    assert len(text) < len(page)  # it holds characters of several bytes
    from_text = list(korvel.scan(text))
    assert [text[link.offset:link.offset + len(link.link)] for link in from_text] == [link.link for link in found]
    assert [link[1:] for link in from_text] == [link[1:] for link in found]
    assert from_text[-1].offset < found[-1].offset


# Texts whose characters take one to four bytes, or stand for a byte
# (surrogate escapes), or for none (a lone surrogate), around links that
# continue past where a piece may end.
TEXTS = [
    "中文 qqdl://YWJj 文 thunder://QUFhYmNaWg== 完",
    "😀qqdl://YWJj😀😀Thunder://QUFhYmNaWg%3D%3D/😀",
    "\udcd6\udcd0 qqdl://YWJj \udcff\udcfe qqdl://YWJj",
    "\ud800 lone qqdl://YWJj \udfff x qqdl://YWJj",
    "é" * 300 + " thunder%3A%2F%2FQUFhYmNaWg%3D%3D é qqdl:\\/\\/YWJj&amp;中",
    "行一\n行二 qqdl://YWJj\n\n中 qqdl://YW\nJj flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=",
    "链接qqdl://YWJj&中文字 qqdl://YWJj%中 qqdl://YWJj&amp中",  # found only after the characters that follow
]


@pytest.mark.parametrize("text", TEXTS)
def test_offsets_in_a_str_count_its_characters_however_it_is_fed(text):
    whole = list(korvel.scan(text))
    assert len(whole) >= 2
    for link in whole:
        assert text[link.offset:link.offset + len(link.link)] == link.link
        assert link.line == text.count("\n", 0, link.offset) + 1
    for cut in range(len(text) + 1):
        with korvel.Scanner() as scanner:
            assert scanner.feed(text[:cut]) + scanner.feed(text[cut:]) + scanner.finish() == whole, cut
    scanner = korvel.Scanner()
    assert [link for character in text for link in scanner.feed(character)] + scanner.finish() == whole
    # Bytes count bytes: the same links, at their UTF-8 offsets.
    data = text.encode("utf-8", "surrogatepass" if "\ud800" in text else "surrogateescape")
    from_bytes = list(korvel.scan(data))
    assert [data[link.offset:].startswith(link.link.encode()) for link in from_bytes] == [True] * len(whole)
    assert [link[1:] for link in from_bytes] == [link[1:] for link in whole]


def test_a_scanner_fed_str_and_bytes_counts_characters_and_bytes():
    scanner = korvel.Scanner()
    found = scanner.feed("中文 ") + scanner.feed(b"\xe4\xb8\xad qqdl://YW") + scanner.feed("Jj 中 qqdl://YWJj") + \
        scanner.finish()
    assert [link.offset for link in found] == [3 + 4, 3 + 4 + 11 + 3]


def test_a_file_is_read_a_piece_at_a_time():
    # Links on both sides of every piece's edge (the module reads 1 MiB at a time).
    text = b"".join(b"x" * ((1 << 20) - 5) + b" qqdl://YWJj thunder://QUFhYmNaWg== " for _ in range(3))
    from_bytes = list(korvel.scan(text))
    assert len(from_bytes) == 6
    assert list(korvel.scan(io.BytesIO(text))) == from_bytes
    assert list(korvel.scan(io.BufferedReader(io.BytesIO(text)))) == from_bytes


def test_a_scanner_fed_in_pieces_finds_what_a_scan_of_the_whole_finds(fixtures):
    page = (fixtures / "links_page.html").read_bytes()
    whole = list(korvel.scan(page))
    step = max(1, len(page) // 97)
    for cut in range(0, len(page) + 1, step):
        with korvel.Scanner() as scanner:
            found = scanner.feed(page[:cut]) + scanner.feed(page[cut:]) + scanner.finish()
        assert found == whole, cut
    # Fed a byte at a time, and as other bytes-like objects.
    scanner = korvel.Scanner()
    assert [link for byte in range(len(page)) for link in scanner.feed(page[byte:byte + 1])] + scanner.finish() == whole
    assert korvel.Scanner().feed(array.array("B", page)) == korvel.Scanner().feed(page)
    wide = array.array("H", b"qqdl://YWJj ")  # items of two bytes: read as their bytes
    assert [link.address for link in korvel.Scanner().feed(wide)] == ["abc"]
    assert [link.address for link in korvel.scan(array.array("B", b"qqdl://YWJj"))] == ["abc"]


def test_after_finish_a_scanner_starts_a_new_input():
    scanner = korvel.Scanner(tolerant=False)
    assert scanner.feed("x qqdl://YWJj") == [] and [link.offset for link in scanner.finish()] == [2]
    assert [(link.offset, link.line) for link in scanner.feed("qqdl://YWJj ")] == [(0, 1)]


class OnlyRead:  # a file object with read() alone
    def __init__(self, data):
        self.data = io.BytesIO(data)

    def read(self, size):
        return self.data.read(size)


def test_a_file_without_readinto():
    assert [link.address for link in korvel.scan(OnlyRead(b"qqdl://YWJj"))] == ["abc"]


def test_exact_scan_takes_only_exact_links():
    text = "thunder%3A%2F%2FQUFhYmNaWg%3D%3D Thunder://QUFhYmNaWg== qqdl://YWJj"
    assert [link.link for link in korvel.scan(text, tolerant=False)] == ["qqdl://YWJj"]
    assert len(list(korvel.scan(text))) == 3


@pytest.mark.parametrize("text, notices", [
    ("qqdl://YWJj", []),
    ("Thunder://QUFhYmNaWg==", ["repaired"]),
    ("thunder://QUFodHRwOi8vYS5iL2Mu", ["repaired", "looks-cut"]),
    ("qqdl://AQI=", ["control-bytes"]),
    ("qqdl://1tDO", ["not-gbk"]),
])
def test_a_link_found_carries_what_its_reading_noticed(text, notices):
    [link] = korvel.scan("中\n " + text + " ")
    assert (link.offset, link.line, link.link, link.notices) == (3, 2, text, notices)
    assert korvel.convert(text, tolerant=True).notices == notices


def test_a_link_longer_than_64_mib_warns_as_korvel_cli_does():
    data = b"see thunder://" + b"A" * ((64 << 20) + 1) + b" qqdl://YWJj"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        found = list(korvel.scan(data))
        scanner = korvel.Scanner()
        fed = scanner.feed(data) + scanner.finish()
    assert [link.address for link in found] == [link.address for link in fed] == ["abc"]
    # Told from where the caller called, in korvel-cli's words.
    assert [(w.category, str(w.message), w.filename) for w in caught] == \
        [(korvel.LinkWarning, "the link at byte offset 4 is longer than 64 MiB; it was skipped", __file__)] * 2


def test_readme_examples():
    assert korvel.encode("abc", "thunder") == ABC_LINKS["thunder"]
    assert korvel.decode("qqdl://YWJj") == "abc"
    assert korvel.decode(b"qqdl://YWJj") == "abc"
    result = korvel.convert("abc")
    assert {form: getattr(result, form) for form in ABC_LINKS} == ABC_LINKS
    assert (result.plain, result.address_bytes, result.form) == ("abc", b"abc", "plain")
    assert korvel.convert("qqdl://1tDOxA==").address_bytes == b"\xd6\xd0\xce\xc4"
    assert korvel.encode(b"\xd6\xd0", "qqdl") == "qqdl://1tA="


@pytest.mark.parametrize("link, reason", [
    ("abc", "not-a-link"),
    ("thunder://QUFaWg==", "decodes-to-nothing"),
    ("thunder://QUEBAlpa", "control-bytes"),
    ("thunder://QUFhYmNaWng=", "markers-astray"),
    ("thunder://QUFodHRwOi8vYS5iL2Mu", "looks-cut"),
])
def test_a_link_error_says_why_in_a_word(link, reason):
    with pytest.raises(korvel.LinkError) as raised:
        korvel.decode(link)
    assert raised.value.reason == reason
    assert isinstance(raised.value, korvel.Error) and isinstance(raised.value, ValueError)


def test_link_errors_say_what_korvel_cli_says():
    with pytest.raises(korvel.LinkError, match="is no link"):
        korvel.decode("abc")
    with pytest.raises(korvel.LinkError, match="is no readable link: it decodes to nothing"):
        korvel.decode("thunder://")
    with pytest.raises(korvel.LinkError, match="looks cut"):
        korvel.decode("thunder://QUFodHRwOi8vYS5iL2Mu")
    # Cut short, a link is no usable address however it is read; convert()
    # gives what there is, and says so.
    with pytest.raises(korvel.LinkError, match="looks cut"):
        korvel.decode("thunder://QUFodHRwOi8vYS5iL2Mu", tolerant=True)
    assert korvel.convert("thunder://QUFodHRwOi8vYS5iL2Mu", tolerant=True).plain == "http://a.b/c."


@pytest.mark.parametrize("text, tolerant, said", [
    ("thunder://QUFodHRwOi8vYS5iL2Mu", False, "looks cut: the link ends before its end marker; tolerant=True may read it"),
    ("qqdl://AQI=", False, "decodes to control bytes; tolerant=True may read it"),
    ("thunder://QUFhYmNaWng=", False, "are not at the ends of what it decodes to; tolerant=True may read it"),
    ("x qqdl://YWJj, thunder://QUFhYmNaWg==", True, "holds 2 links; only the first was read (korvel.scan reads every link)"),
])
def test_messages_name_this_module_s_options_not_korvel_cli_s(text, tolerant, said):
    warnings_given = korvel.convert(text, tolerant=tolerant).warnings
    assert any(said in warning for warning in warnings_given), warnings_given
    messages = list(warnings_given)
    try:
        korvel.decode(text, tolerant=tolerant)
    except korvel.LinkError as error:
        messages.append(str(error))
    assert not [message for message in messages if "--" in message]


@pytest.mark.parametrize("call, expected", [
    (lambda: korvel.encode(1, "thunder"), "argument 'address' must be str or bytes, not int"),
    (lambda: korvel.encode("a", 3), "argument 'form' must be str, not int"),
    (lambda: korvel.encode("a", "thunder", charset=b"gbk"), "argument 'charset' must be str, not bytes"),
    (lambda: korvel.decode(None), "argument 'link' must be str or bytes, not NoneType"),
    (lambda: korvel.decode(bytearray(b"qqdl://YWJj")), "must be str or bytes, not bytearray"),
    (lambda: korvel.decode("qqdl://YWJj", tolerant="yes"), "argument 'tolerant' must be bool, not str"),
    (lambda: korvel.decode("qqdl://YWJj", tolerant=1), "argument 'tolerant' must be bool, not int"),
    (lambda: korvel.convert(["abc"]), "argument 'text' must be str or bytes, not list"),
    (lambda: korvel.convert("abc", tolerant=None), "argument 'tolerant' must be bool, not NoneType"),
    (lambda: korvel.scan(123), "argument 'data' must be bytes, str, a bytes-like object or a binary file object, not int"),
    (lambda: korvel.Scanner().feed(1.5), "feed\\(\\) argument 'data' must be bytes, str, a bytes-like object"),
    (lambda: korvel.scan(b"", tolerant=None), "argument 'tolerant' must be bool, not NoneType"),
    (lambda: list(korvel.scan(io.StringIO("qqdl://YWJj"))), "needs a binary file object"),
    (lambda: korvel.decode(), "missing required argument 'link'"),
    (lambda: korvel.convert(), "missing required argument 'text'"),
    (lambda: korvel.decode("a", link="b"), "multiple values for argument 'link'"),
    (lambda: korvel.encode("a", "qqdl", colour="red"), "unexpected keyword argument 'colour'"),
    (lambda: korvel.convert("a", "auto", False, 4), "takes at most 3 arguments"),
])
def test_wrong_types_are_korvel_errors_and_type_errors(call, expected):
    with pytest.raises(korvel.ArgumentTypeError, match=expected) as raised:
        call()
    assert isinstance(raised.value, TypeError) and isinstance(raised.value, korvel.Error)


@pytest.mark.parametrize("call, expected", [
    (lambda: korvel.encode("a", "ed2k"), "unknown form 'ed2k'"),
    (lambda: korvel.decode("qqdl://YWJj", charset="latin-1"), "unknown charset 'latin-1'"),
    (lambda: korvel.convert("abc", charset="\ud800"), "unknown charset"),
    (lambda: korvel.scan(b"", charset="big5"), "unknown charset 'big5'"),
    (lambda: korvel.Scanner(charset="ascii"), "unknown charset 'ascii'"),
    (lambda: korvel.encode("a\ud800", "qqdl"), "holds U\\+D800 at index 1, a lone surrogate"),
])
def test_values_korvel_cannot_take_are_korvel_errors_and_value_errors(call, expected):
    with pytest.raises(korvel.ArgumentError, match=expected) as raised:
        call()
    assert isinstance(raised.value, ValueError) and isinstance(raised.value, korvel.Error)


# Address bytes of every kind: characters in GBK or UTF-8, and bytes that
# form none in one or the other, or in both.
ADDRESS_BYTES = [
    b"\xff", b"a\x80b", b"\xd6\xd0\xce\xc4", "中文".encode(), b"\xe4\xb8", b"\xc3\xa9\xff", b"\x81", b"\x81\x30",
    b"\xd6\xd0\xff\xe4\xb8\xad", b"http://a/\xed\xa0\x80", "😀".encode() + b"\xfe", b"\xa1\xa1\xc0",
    b"\x81\x30\x81\x30", b"\xfe\xfe",
]


@pytest.mark.parametrize("address", ADDRESS_BYTES)
def test_what_decode_gives_encode_takes_back(address):
    link = korvel.encode(address, "qqdl")
    for charset in ("utf-8", "gbk"):
        plain = korvel.decode(link, charset=charset)
        assert korvel.encode(plain, "qqdl", charset) == link, charset
        assert korvel.convert(plain, charset).address_bytes == address
    # auto writes GBK: its reading comes back whenever it is GBK's.
    plain = korvel.decode(link)
    if plain == korvel.decode(link, charset="gbk"):
        assert korvel.encode(plain, "qqdl") == link


def test_bytes_that_form_no_character_come_back_whole():
    plain = korvel.decode("qqdl:///w==", charset="utf-8")  # the byte FF
    assert plain == "\udcff" and plain.encode("utf-8", "surrogateescape") == b"\xff"
    assert korvel.encode(plain, "thunder", "utf-8") == "thunder://QUH/Wlo="


def test_a_scanner_in_use_by_one_thread_refuses_another():
    # Tried again until the second thread meets the first under way (which
    # the scheduler may not allow at once on a busy machine).
    data = b"thunder://QUFodHRwOi8vYS5jb20vWlo= " * 200_000  # long enough to be under way meanwhile
    refused = 0
    for _ in range(20):
        scanner = korvel.Scanner()
        fed = []
        feeding = threading.Thread(target=lambda: fed.append(len(scanner.feed(data))))
        feeding.start()
        while feeding.is_alive():
            try:
                scanner.feed(b" ")
            except korvel.BusyError as error:
                assert "in use by another thread" in str(error)
                assert isinstance(error, RuntimeError) and isinstance(error, korvel.Error)
                refused += 1
        feeding.join()
        assert fed == [200_000]
        if refused:
            break
    assert refused > 0, "the second thread never met the first under way"


OUT_OF_MEMORY = r"""
import resource, korvel
link = korvel.encode(b"x" * (48 << 20), "qqdl")
data = link.encode() + b" "
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (24 << 20), resource.RLIM_INFINITY))
for call in (lambda: korvel.decode(link), lambda: korvel.convert(data), lambda: korvel.Scanner().feed(data)):
    try:
        call()
        print("done")
    except korvel.OutOfMemoryError as error:
        print(type(error).__name__, isinstance(error, MemoryError), isinstance(error, korvel.Error))
"""


@pytest.mark.skipif(not pathlib.Path("/proc/self/status").exists(), reason="needs /proc to size the limit")
def test_memory_that_runs_out_is_a_korvel_error_and_a_memory_error():
    # Address space limited just past what the process holds, in a process of its own.
    done = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, check=True)
    assert done.stdout.decode().split("\n") == ["OutOfMemoryError True True"] * 3 + [""]


def test_long_input_lets_other_threads_run():
    # Whether the other thread gets a turn during one decode is the
    # scheduler's to say on a busy machine; holding the lock, it never could.
    link = korvel.encode("x" * (24 << 20), "thunder")
    ticks = []
    running = threading.Event()
    done = threading.Event()

    def tick():
        running.set()
        while not done.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0)  # a turn for the decoding thread when it is waiting for the lock

    # The interpreter forces no switch during the test: a tick inside the
    # decode can only come from the decode letting the lock go.
    switching = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    thread = threading.Thread(target=tick)
    thread.start()
    running.wait()
    ran_meanwhile = False
    for _ in range(50):
        first = len(ticks)
        start = time.perf_counter()
        assert len(korvel.decode(link)) == 24 << 20
        end = time.perf_counter()
        if any(start < moment < end for moment in ticks[first:]):
            ran_meanwhile = True
            break
    done.set()
    thread.join()
    sys.setswitchinterval(switching)
    assert ran_meanwhile, "no other thread ran while decoding"


def test_help_reads_well():
    text = pydoc.render_doc(korvel, renderer=pydoc.plaintext)
    for words in ("encode(address, form, charset='auto')", "decode(link, charset='auto', tolerant=False)",
                  "convert(text, charset='auto', tolerant=False)", "scan(data, tolerant=True",
                  "class LinkError", "class ArgumentError", "class OutOfMemoryError", "korvel-cli",
                  "korvel.archive", "DamageWarning"):
        assert words in text
    assert set(korvel.__all__) <= set(dir(korvel))


def readme_python():
    readme = (pathlib.Path(__file__).parents[2] / "README.md").read_text(encoding="utf-8")
    return re.search(r"### Python\n([\s\S]*?)\n### ", readme).group(1)


def test_the_readme_example_prints_what_the_readme_says(tmp_path):
    example, printed = re.search(r"```python\n([\s\S]*?)```\n\nIt prints:\n\n```\n([\s\S]*?)```",
                                 readme_python()).groups()
    script = tmp_path / "example.py"
    script.write_text(example, encoding="utf-8")
    done = subprocess.run([sys.executable, str(script)], capture_output=True, check=True)
    assert done.stdout.decode("utf-8") == printed


def test_the_readme_s_crawl_example_lists_a_crawl_s_links(tmp_path):
    example = re.findall(r"```python\n([\s\S]*?)```", readme_python())[1]
    record_id = "<urn:uuid:6b3a9d7e-0000-4000-8000-000000000001>"
    body = b"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nqqdl://YWJj"
    record = (f"WARC/1.0\r\nWARC-Type: response\r\nWARC-Target-URI: http://a.example/\r\n"
              f"WARC-Record-ID: {record_id}\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body + b"\r\n\r\n"
    (tmp_path / "crawl-00.warc.gz").write_bytes(gzip.compress(record))
    (tmp_path / "example.py").write_text(example, encoding="utf-8")
    where = {**os.environ, "PYTHONPATH": str(pathlib.Path(korvel.__file__).parents[1])}  # from the folder of the file
    done = subprocess.run([sys.executable, "example.py"], cwd=tmp_path, env=where, capture_output=True, check=True)
    assert done.stdout.decode("utf-8") == f"http://a.example/ {record_id} abc\n[] 1\n"


def test_a_view_with_a_step_is_scanned_as_its_bytes():
    text = b'<a href="thunder://QUFodHRwOi8vYS5jb20vWlo=">a</a> qqdl://YWJj'
    doubled = bytes(b for byte in text for b in (byte, ord("#")))
    stepped = memoryview(doubled)[::2]
    assert list(korvel.scan(stepped)) == list(korvel.scan(text))
    with pytest.raises(korvel.ArgumentTypeError, match="bytes are one run"):
        korvel._korvel.Scanner(True, "auto").feed(stepped)  # the module's own scanner reads one run alone
