#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Windows zip as a Windows user unpacks it: every file it held before
(korvel-cli.exe, its manual, the licence, the C library), the browser page
as built, and a README.txt of its own, in plain text with Windows line
ends, that names every file beside it and says how to start each way of
using Korvel.

Usage: package_test.py ZIP WEB_PAGE LICENSE VERSION
"""
import pathlib
import re
import sys
import zipfile

FILES = {"README.txt", "LICENSE.txt", "korvel.html", "korvel-cli.exe", "korvel-cli.html", "library/korvel.dll",
         "library/korvel.h", "library/libkorvel.dll.a", "library/korvel.def"}
# What a new Windows user must be told.
TOLD = ["Double-click", "korvel.html", "cmd", "PowerShell", "Ctrl-Z then Enter", "--ansi", "chcp", "936",
        "KORVEL_SHARED", "What differs from Linux"]
MARKDOWN = re.compile(r"`|\*\*|\]\(|<!--|^#|^\|", re.MULTILINE)


def main():
    zip_path, page, licence, version = sys.argv[1:5]
    failures = []
    folder = f"korvel-{version}-windows-x64/"
    with zipfile.ZipFile(zip_path) as archive:
        names = {name[len(folder):] for name in archive.namelist() if name.startswith(folder) and not name.endswith("/")}
        if names != FILES:
            failures.append(f"the zip holds {sorted(names)}, not {sorted(FILES)}")
        read = lambda name: archive.read(folder + name) if name in names else b""
        if read("korvel.html") != pathlib.Path(page).read_bytes():
            failures.append(f"korvel.html in the zip is not {page}")
        if read("LICENSE.txt") != pathlib.Path(licence).read_bytes().replace(b"\n", b"\r\n"):
            failures.append("LICENSE.txt is not LICENSE with CR LF")
        readme_bytes = read("README.txt")

    if b"\n" in readme_bytes.replace(b"\r\n", b""):
        failures.append("README.txt has a line end that is not CR LF")
    readme = readme_bytes.decode("utf-8").replace("\r\n", "\n")
    if not readme.startswith("Korvel for Windows\n=================="):
        failures.append(f"README.txt begins {readme[:60]!r}, not with its title")
    if leftover := MARKDOWN.search(readme):
        failures.append(f"README.txt holds Markdown: {readme[leftover.start():leftover.start() + 60]!r}")
    if re.search(r"\bmake\b|<version>", readme):
        failures.append("README.txt speaks of building Korvel, or of <version>: it is the developer's README")
    if f"korvel-{version}-windows-x64.zip" not in readme:
        failures.append("README.txt does not name the zip it is in")
    for said in TOLD + [pathlib.PurePosixPath(name).name for name in FILES]:
        if said not in readme:
            failures.append(f"README.txt does not say {said!r}")

    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"{zip_path}: {len(FILES)} files, the page as built, a README.txt that names each")


if __name__ == "__main__":
    main()
