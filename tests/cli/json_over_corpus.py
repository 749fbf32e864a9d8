#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""korvel-cli --json over every fuzz seed: each line parses as JSON, is valid
UTF-8 and holds the fields it should; a scanned link lies at its offset.

Usage: json_over_corpus.py KORVEL_CLI CORPUS_DIR
Every seed of every target is scanned as a file (--scan --json), and every
line of them is read as an address (--tolerant --json).
"""
import base64
import json
import pathlib
import subprocess
import sys

FORMS = ("flashget", "qqdl", "thunder")


def objects(output, what):
    text = output.decode("utf-8")  # strict: raises on invalid UTF-8
    lines = text.split("\n")
    if lines.pop() != "":
        raise AssertionError(f"{what}: output does not end with a line break")
    for line in lines:
        value = json.loads(line)
        if not isinstance(value, dict):
            raise AssertionError(f"{what}: not an object: {line}")
        for field in ("input", "address", *FORMS):
            if not isinstance(value.get(field), str):
                raise AssertionError(f"{what}: no string field {field}: {line}")
        if not isinstance(value.get("repairs"), list):
            raise AssertionError(f"{what}: no repairs: {line}")
        if "address_base64" in value:
            base64.b64decode(value["address_base64"], validate=True)
        yield value


def non_empty_lines(batch):
    """The addresses in a batch as korvel-cli reads it: lines that an LF ends
    lose a CR before it; an empty line is no address."""
    *ended, last = batch.split(b"\n")
    return sum(1 for line in ended if line not in (b"", b"\r")) + (1 if last else 0)


def main():
    cli, corpus = sys.argv[1], pathlib.Path(sys.argv[2])
    seeds = sorted(path for path in corpus.glob("*/*") if path.is_file())
    if not seeds:
        raise SystemExit(f"no seeds in {corpus}")

    scan = subprocess.run([cli, "--scan", "--json", "--", *map(str, seeds)], capture_output=True, check=False)
    if scan.returncode != 0:
        raise SystemExit(f"--scan exited with {scan.returncode}: {scan.stderr.decode(errors='replace')}")
    contents = {str(path): path.read_bytes() for path in seeds}
    links = 0
    for value in objects(scan.stdout, "--scan --json"):
        content = contents[value["file"]]
        found = value["input"].encode("utf-8")
        offset = value["offset"]
        if content[offset:offset + len(found)] != found:
            raise AssertionError(f"not at its offset: {value}")
        if content[:offset].count(b"\n") + 1 != value["line"]:
            raise AssertionError(f"not on its line: {value}")
        links += 1

    # Every line of every seed, as one batch of addresses.
    lines = b"\n".join(contents[str(path)] for path in seeds)
    tolerant = subprocess.run([cli, "--tolerant", "--json"], input=lines, capture_output=True, check=False)
    if tolerant.returncode != 0:
        raise SystemExit(f"--tolerant exited with {tolerant.returncode}")
    addresses = sum(1 for _ in objects(tolerant.stdout, "--tolerant --json"))
    if addresses != non_empty_lines(lines):
        raise AssertionError(f"{addresses} objects for {non_empty_lines(lines)} addresses")

    print(f"{len(seeds)} seeds: {links} links scanned and {addresses} addresses read, every line valid JSON in UTF-8")


if __name__ == "__main__":
    main()
