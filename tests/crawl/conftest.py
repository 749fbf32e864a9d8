# SPDX-License-Identifier: MIT
"""What the crawl tests share: korvel-cli, and the web archives that wget
makes of the test site, once per test run."""
import base64
import json
import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))


@pytest.fixture(scope="session")
def cli():
    return os.environ["KORVEL_CLI"]


@pytest.fixture(scope="session")
def warcs(tmp_path_factory):
    """The folder of web archives and its expected.json, read."""
    folder = tmp_path_factory.mktemp("warcs")
    subprocess.run([sys.executable, os.path.join(HERE, "make_warcs.py"), str(folder)], check=True)
    with open(folder / "expected.json", encoding="utf-8") as f:
        expected = json.load(f)
    for page in expected["pages"].values():
        page["body"] = base64.b64decode(page["body"])
    return folder, expected


def scan(cli, *arguments, cwd=None, stdin=None):
    """korvel-cli --scan ARGUMENTS: its status, output and standard error."""
    result = subprocess.run([cli, "--scan", *arguments], cwd=cwd, input=stdin, capture_output=True, timeout=120,
                            check=False)
    return result.returncode, result.stdout, result.stderr.decode()
