#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lays out the npm package korvel and packs it with `npm pack`: the ES
modules and types here, the project's version written into korvel.js (which
refuses a korvel.wasm of another), the WebAssembly as korvel.wasm beside them,
the stub that require() finds, package.json with the version, and the licence.

Usage: pack.py KORVEL_WASM VERSION LICENSE OUT_DIR
Writes OUT_DIR/package/ and OUT_DIR/korvel-VERSION.tgz.
"""
import pathlib
import shutil
import subprocess
import sys

here = pathlib.Path(__file__).resolve().parent


def main():
    wasm, version, licence, out = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3]), pathlib.Path(sys.argv[4])
    package = out / "package"
    shutil.rmtree(package, ignore_errors=True)
    package.mkdir(parents=True)
    for name in ("core.js", "korvel.cjs", "korvel.d.ts", "core.d.ts", "README.md"):
        shutil.copyfile(here / name, package / name)
    shutil.copyfile(licence, package / "LICENSE")
    shutil.copyfile(wasm, package / "korvel.wasm")
    module = (here / "korvel.js").read_text(encoding="utf-8")
    if module.count("'@KORVEL_VERSION@'") != 1:
        sys.exit("pack.py: korvel.js needs '@KORVEL_VERSION@' once")
    (package / "korvel.js").write_text(module.replace("'@KORVEL_VERSION@'", f"'{version}'"), encoding="utf-8")
    manifest = (here / "package.json.in").read_text(encoding="utf-8").replace("@KORVEL_VERSION@", version)
    (package / "package.json").write_text(manifest, encoding="utf-8")
    tarball = out / f"korvel-{version}.tgz"
    tarball.unlink(missing_ok=True)
    subprocess.run(["npm", "pack", "--quiet", "--pack-destination", str(out.resolve())], cwd=package, check=True,
                   stdout=subprocess.DEVNULL)
    if not tarball.exists():
        sys.exit(f"pack.py: npm pack made no {tarball}")


main()
