#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lays out the unpacked extension and zips it, from its sources here, the
# WebAssembly core and its wrapper, and the application's icons.
# Usage: web/extension/package.sh CORE_JS WRAPPER_JS OUT_DIR ZIP
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
core_js=$1 wrapper_js=$2 out=$3 zip_file=$4

rm -rf "$out" && mkdir -p "$out/icons"
cp "$here"/manifest.json "$here"/*.js "$here"/*.html "$here"/*.css "$out"/
cp "$core_js" "$out/korvel-core.js"
cp "$wrapper_js" "$out/korvel.js"
for size in 16 32 48 128; do cp "$root/assets/icons/korvel-$size.png" "$out/icons/$size.png"; done

rm -f "$zip_file"
zip_path=$(cd "$(dirname "$zip_file")" && pwd)/$(basename "$zip_file")
(cd "$out" && zip -q -X -r "$zip_path" .)
echo "Built $out and $zip_file"
