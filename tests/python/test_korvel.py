# SPDX-License-Identifier: MIT
"""korvel for Python: the same results as korvel-cli, Python's own errors
for bad arguments, and files read a piece at a time."""
import array
import io
import json
import pathlib
import pydoc
import re
import subprocess
import sys
import threading
import time
import warnings

import pytest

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
    assert result.plain == korvel.convert(text, tolerant=tolerant).plain
    assert (result.flashget, result.qqdl, result.thunder) == (line["flashget"], line["qqdl"], line["thunder"])
    assert result.plain == cli("-t", "plain", *options, "--", text)[0].decode("utf-8")[:-1]
    assert result.repairs == line["repairs"]
    for form in ("flashget", "qqdl", "thunder"):
        assert korvel.encode(text, form) == cli("-t", form, "--", text)[0].decode("ascii")[:-1]


@pytest.mark.parametrize("charset", ["auto", "gbk", "utf-8"])
def test_charsets_as_korvel_cli(cli, charset):
    for text in ["中文.txt", "qqdl://5Lit5paH", "qqdl://1tDOxA=="]:
        assert korvel.encode(text, "qqdl", charset) == cli("-c", charset, "-t", "qqdl", text)[0].decode()[:-1]
        plain = korvel.convert(text, charset).plain
        assert plain.encode("utf-8", "surrogateescape") == cli("-c", charset, "-t", "plain", text)[0][:-1]


def shown_in_json(text):
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def test_scan_lists_what_korvel_cli_lists(cli, fixtures):
    page = (fixtures / "links_page.html").read_bytes()
    out, _, _ = cli("--scan", "--json", stdin=page)
    expected = [json.loads(line) for line in out.splitlines()]
    found = list(korvel.scan(page))
    # JSON shows a byte that forms no character as U+FFFD; Python keeps it
    # (as a lone surrogate).
    assert [(link.offset, link.link, shown_in_json(link.address), link.repairs) for link in found] == \
        [(line["offset"], line["input"], line["address"], line["repairs"]) for line in expected]
    assert list(korvel.scan(page.decode("utf-8", "surrogateescape"))) == found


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
    assert [link.offset for link in scanner.feed("qqdl://YWJj ")] == [0]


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


def test_a_link_longer_than_64_mib_warns_as_korvel_cli_does():
    data = b"see thunder://" + b"A" * ((64 << 20) + 1) + b" qqdl://YWJj"
    with pytest.warns(korvel.LinkWarning, match="the link at byte offset 4 is longer than 64 MiB; it was skipped"):
        found = list(korvel.scan(data))
    assert [link.address for link in found] == ["abc"]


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
    with pytest.raises(ValueError):  # LinkError is a ValueError
        korvel.decode("qqdl://AQI=")
    # Cut short, a link is no usable address however it is read; convert()
    # gives what there is, and says so.
    with pytest.raises(korvel.LinkError, match="looks cut"):
        korvel.decode("thunder://QUFodHRwOi8vYS5iL2Mu", tolerant=True)
    assert korvel.convert("thunder://QUFodHRwOi8vYS5iL2Mu", tolerant=True).plain == "http://a.b/c."
    assert korvel.convert("thunder://QUFodHRwOi8vYS5iL2Mu").warnings == [
        "looks cut: the link ends before its end marker; --tolerant may read it"]


@pytest.mark.parametrize("call, expected", [
    (lambda: korvel.encode(1, "thunder"), "argument 'address' must be str or bytes, not int"),
    (lambda: korvel.encode("a", 3), "argument 'form' must be str, not int"),
    (lambda: korvel.encode("a", "thunder", charset=b"gbk"), "argument 'charset' must be str, not bytes"),
    (lambda: korvel.decode(None), "argument 'link' must be str or bytes, not NoneType"),
    (lambda: korvel.decode(bytearray(b"qqdl://YWJj")), "must be str or bytes, not bytearray"),
    (lambda: korvel.decode("qqdl://YWJj", tolerant="yes"), "argument 'tolerant' must be bool, not str"),
    (lambda: korvel.decode("qqdl://YWJj", tolerant=1), "argument 'tolerant' must be bool, not int"),
    (lambda: korvel.convert(["abc"]), "argument 'text' must be str or bytes, not list"),
    (lambda: korvel.scan(123), "argument 'data' must be bytes, str, a bytes-like object or a binary file object, not int"),
    (lambda: korvel.Scanner().feed(1.5), "feed\\(\\) argument 'data' must be bytes, str, a bytes-like object"),
    (lambda: korvel.scan(b"", tolerant=None), "argument 'tolerant' must be bool, not NoneType"),
    (lambda: list(korvel.scan(io.StringIO("qqdl://YWJj"))), "needs a binary file object"),
    (lambda: korvel.decode(), "missing required argument 'link'"),
    (lambda: korvel.decode("a", link="b"), "multiple values for argument 'link'"),
    (lambda: korvel.encode("a", "qqdl", colour="red"), "unexpected keyword argument 'colour'"),
])
def test_wrong_types_are_type_errors_that_name_what_was_expected(call, expected):
    with pytest.raises(TypeError, match=expected):
        call()


@pytest.mark.parametrize("call, expected", [
    (lambda: korvel.encode("a", "ed2k"), "unknown form 'ed2k'"),
    (lambda: korvel.decode("qqdl://YWJj", charset="latin-1"), "unknown charset 'latin-1'"),
])
def test_unknown_names_are_value_errors(call, expected):
    with pytest.raises(ValueError, match=expected):
        call()


def test_bytes_that_form_no_character_come_back_whole():
    plain = korvel.decode("qqdl:///w==", charset="utf-8")  # the byte FF
    assert plain.encode("utf-8", "surrogateescape") == b"\xff"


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
                  "convert(text, charset='auto', tolerant=False) -> Conversion", "scan(data, tolerant=True",
                  "class LinkError", "korvel-cli"):
        assert words in text
    assert korvel.__version__ == korvel._korvel.library_version
    assert set(korvel.__all__) <= set(dir(korvel))


def test_the_readme_example_prints_what_the_readme_says(tmp_path):
    readme = (pathlib.Path(__file__).parents[2] / "README.md").read_text(encoding="utf-8")
    example, printed = re.search(r"### Python\n[\s\S]*?```python\n([\s\S]*?)```\n\nIt prints:\n\n```\n([\s\S]*?)```",
                                 readme).groups()
    script = tmp_path / "example.py"
    script.write_text(example, encoding="utf-8")
    done = subprocess.run([sys.executable, str(script)], capture_output=True, check=True)
    assert done.stdout.decode("utf-8") == printed


def test_a_view_with_a_step_is_scanned_as_its_bytes():
    text = b'<a href="thunder://QUFodHRwOi8vYS5jb20vWlo=">a</a> qqdl://YWJj'
    doubled = bytes(b for byte in text for b in (byte, ord("#")))
    stepped = memoryview(doubled)[::2]
    assert list(korvel.scan(stepped)) == list(korvel.scan(text))
    with pytest.raises(TypeError, match="bytes are one run"):
        korvel._korvel.Scanner(True, "auto").feed(stepped)  # the module's own scanner reads one run alone


def test_a_scanner_in_use_by_one_thread_refuses_another():
    # Tried again until the second thread meets the first under way (which
    # the scheduler may not allow at once on a busy machine).
    data = b"thunder://QUFodHRwOi8vYS5jb20vWlo= " * 200_000  # long enough to be under way meanwhile
    refused = 0
    for _ in range(20):
        scanner = korvel._korvel.Scanner(True, "auto")
        fed = []
        feeding = threading.Thread(target=lambda: fed.append(len(scanner.feed(data))))
        feeding.start()
        while feeding.is_alive():
            try:
                scanner.feed(b" ")
            except RuntimeError as error:
                assert "in use by another thread" in str(error)
                refused += 1
        feeding.join()
        assert fed == [200_000]
        if refused:
            break
    assert refused > 0, "the second thread never met the first under way"
