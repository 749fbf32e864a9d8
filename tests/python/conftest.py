# SPDX-License-Identifier: MIT
"""Where the tests find korvel-cli and the project's fixtures: from the
environment (KORVEL_CLI, KORVEL_FIXTURES), which ctest sets."""
import json
import os
import pathlib
import subprocess

import pytest


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("KORVEL_CLI")
    if not path:
        pytest.skip("KORVEL_CLI names no korvel-cli to compare with")

    def run(*arguments, stdin=b""):
        done = subprocess.run([path, *arguments], input=stdin, capture_output=True, check=False)
        return done.stdout, done.stderr.decode("utf-8", "replace"), done.returncode

    return run


@pytest.fixture(scope="session")
def fixtures():
    return pathlib.Path(os.environ.get("KORVEL_FIXTURES", pathlib.Path(__file__).parents[1] / "fixtures"))


def shown_in_json(text):
    """Text as korvel-cli's JSON shows it: a byte that forms no character as
    U+FFFD, where Python keeps it (as a lone surrogate)."""
    return text.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def cli_fields(out):
    """What korvel-cli --scan --json says of each link, as Link fields."""
    return [(line["offset"], line["line"], line["input"], line["address"], line["repairs"], line.get("page"),
             line.get("record")) for line in map(json.loads, out.splitlines())]


def link_fields(links):
    """The same fields of Links, shown as the JSON shows them."""
    return [(link.offset, link.line, link.link, shown_in_json(link.address), link.repairs, link.page, link.record)
            for link in links]
