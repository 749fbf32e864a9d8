#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lays out the npm package korvel and packs it with `npm pack`: the ES
modules and types here, the WebAssembly (korvel.wasm) as base64 inside
korvel-wasm.js, package.json with the project's version, and the licence.

Usage: pack.py KORVEL_WASM VERSION LICENSE OUT_DIR
Writes OUT_DIR/package/ and OUT_DIR/korvel-VERSION.tgz.
"""
import base64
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
    for name in ("korvel.js", "core.js", "korvel.d.ts", "core.d.ts", "README.md"):
        shutil.copyfile(here / name, package / name)
    shutil.copyfile(licence, package / "LICENSE")
    encoded = base64.b64encode(pathlib.Path(wasm).read_bytes()).decode("ascii")
    (package / "korvel-wasm.js").write_text(
        "// SPDX-License-Identifier: MIT\n// libkorvel as WebAssembly, in base64 (made by pack.py).\n"
        f"export const wasmBase64 = '{encoded}';\n", encoding="utf-8")
    manifest = (here / "package.json.in").read_text(encoding="utf-8").replace("@KORVEL_VERSION@", version)
    (package / "package.json").write_text(manifest, encoding="utf-8")
    tarball = out / f"korvel-{version}.tgz"
    tarball.unlink(missing_ok=True)
    subprocess.run(["npm", "pack", "--quiet", "--pack-destination", str(out.resolve())], cwd=package, check=True,
                   stdout=subprocess.DEVNULL)
    if not tarball.exists():
        sys.exit(f"pack.py: npm pack made no {tarball}")


main()
