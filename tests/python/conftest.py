# SPDX-License-Identifier: MIT
"""Where the tests find korvel-cli and the project's fixtures: from the
environment (KORVEL_CLI, KORVEL_FIXTURES), which ctest sets."""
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
