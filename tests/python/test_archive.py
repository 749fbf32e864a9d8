# SPDX-License-Identifier: MIT
"""korvel.archive: korvel-cli --scan --json's lines for a file given a piece
at a time, whatever the file's name, from one thread at a time."""
import os
import threading

import pytest

from korvel import archive

PAGE = b'<a href="thunder://QUFodHRwOi8vYS5jb20vWlo=">a</a>\n'


def test_lines_equal_korvel_cli_for_a_name_that_is_no_utf_8(cli, tmp_path):
    path = os.path.join(os.fsencode(tmp_path), b"caf\xe9.html")  # what os.listdir(bytes) would give
    with open(path, "wb") as f:
        f.write(PAGE)
    expected, _, status = cli("--scan", "--json", path)
    assert status == 0
    for name in (path, os.fsdecode(path)):  # bytes, or the str that os.fsdecode makes of them
        with open(path, "rb") as f:
            assert b"".join(archive.ArchiveScan(f, name)) == expected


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
            except RuntimeError:
                refused += 1
        feeding.join()
        assert fed and fed[0].count(b"\n") == 1 << 18
        if refused:
            break
    assert refused > 0, "the second thread never met the first under way"
