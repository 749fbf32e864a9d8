#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lays out the extension for each browser and zips it for its store: the
files here, the npm package's korvel/core with the library's WebAssembly
inside a module as base64 (korvel/: the extension's pages may fetch
nothing, not even its own korvel.wasm), the application's icons, and a
manifest of the browser's own:
manifest.json here holds what both take; Chromium's adds its service worker
and the offscreen document (its worker has no clipboard), Firefox's its
background page and its add-on settings, each without what the other needs.

Usage: package.py NPM_PACKAGE_DIR OUT_DIR
Writes OUT_DIR/extension-chromium/, OUT_DIR/extension-firefox/ and
OUT_DIR/korvel-extension-{chromium,firefox}.zip.
"""
import base64
import json
import pathlib
import shutil
import sys
import zipfile

here = pathlib.Path(__file__).resolve().parent
root = here.parents[1]

BROWSERS = {
    "chromium": {
        "background": {"service_worker": "background.js", "type": "module"},
        "permissions": ["offscreen"],
    },
    "firefox": {
        "background": {"scripts": ["background.js"], "type": "module"},
        "browser_specific_settings": {
            "gecko": {
                "id": "korvel@korvel.invalid",
                "strict_min_version": "128.0",
                "data_collection_permissions": {"required": ["none"]},
            }
        },
    },
}
PAGES = ("*.js", "*.html", "*.css")
LIBRARY = ("core.js",)


def manifest_for(browser):
    manifest = json.loads((here / "manifest.json").read_text(encoding="utf-8"))
    own = BROWSERS[browser]
    manifest["permissions"] = manifest["permissions"] + own.get("permissions", [])
    for key, value in own.items():
        if key != "permissions":
            manifest[key] = value
    return manifest


def lay_out(browser, npm_package, out):
    folder = out / f"extension-{browser}"
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "icons").mkdir(parents=True)
    (folder / "korvel").mkdir()
    for pattern in PAGES:
        for file in here.glob(pattern):
            shutil.copyfile(file, folder / file.name)
    if browser != "chromium":
        for name in ("offscreen.html", "offscreen.js"):
            (folder / name).unlink()
    for name in LIBRARY:
        shutil.copyfile(npm_package / name, folder / "korvel" / name)
    version = json.loads((npm_package / "package.json").read_text(encoding="utf-8"))["version"]
    encoded = base64.b64encode((npm_package / "korvel.wasm").read_bytes()).decode("ascii")
    (folder / "korvel" / "korvel-wasm.js").write_text(
        "// SPDX-License-Identifier: MIT\n// libkorvel as WebAssembly, in base64, and its version (made by package.py).\n"
        f"export const wasmBase64 = '{encoded}';\nexport const wasmVersion = '{version}';\n", encoding="utf-8")
    for size in (16, 32, 48, 128):
        shutil.copyfile(root / "assets" / "icons" / f"korvel-{size}.png", folder / "icons" / f"{size}.png")
    (folder / "manifest.json").write_text(json.dumps(manifest_for(browser), ensure_ascii=False, indent=2) + "\n",
                                          encoding="utf-8")
    archive = out / f"korvel-extension-{browser}.zip"
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as zipped:
        for file in sorted(folder.rglob("*")):
            if file.is_file():
                info = zipfile.ZipInfo(str(file.relative_to(folder)), date_time=(1980, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                zipped.writestr(info, file.read_bytes())
    print(f"Built {folder} and {archive}")


def main():
    npm_package, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    for browser in BROWSERS:
        lay_out(browser, npm_package, out)


main()
