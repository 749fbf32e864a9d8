#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that a make target needs, and only those that are missing.
# Usage: tools/ensure-deps.sh GROUP...
#   (the groups are the keys of the table below)
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build ccache g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev"
  # The Python module (pybind11) and its tests; mypy holds its stubs to what runs.
  [python]="pybind11-dev python3-dev python3-pytest python3-mypy"
  # The Python package as a wheel (pyproject.toml, setup.py), built with no
  # PyPI: Debian's build front end, setuptools and pybind11's helpers, and a
  # venv with pip to install it into.
  [wheel]="python3-build python3-setuptools python3-wheel python3-pybind11 python3-venv python3-pip"
  # libkorvel's binary interface recorded and compared (abidw, abidiff).
  [abi]="abigail-tools"
  # Reading crawls: gzip (ISA-L's inflater and zlib's), zstd and Brotli.
  [archive]="zlib1g-dev libisal-dev libzstd-dev libbrotli-dev"
  # The crawl tests: wget writes web archives of a site served on 127.0.0.1,
  # zstd recompresses them; korvel-crawl runs on Dask's distributed scheduler,
  # reads URLs with aiohttp, from nginx on 127.0.0.1 in the tests; unshare
  # (util-linux) gives workers a disk of their own.
  [crawl]="wget zstd python3 python3-pytest python3-distributed python3-aiohttp nginx-light util-linux"
  [ui]="qt6-base-dev libgl-dev libxcb1-dev qt6-translations-l10n"  # Qt's own texts in Chinese
  [bench]="time coreutils python3"
  # The window on a real X display, driven as a user would (bench/ui_live_bench.py).
  [window-bench]="xvfb xauth openbox x11-utils xdotool xclip python3-xlib python3-numpy fonts-wqy-microhei qt6-translations-l10n"
  # The window read through AT-SPI as a screen reader reads it, on a real X
  # display (tests/ui/window_atspi_test.py).
  [atspi]="at-spi2-core python3-pyatspi dbus xvfb xauth openbox x11-utils xdotool xclip fonts-wqy-microhei"
  # The error box shown on a real X display, read and closed as a user does
  # (tests/ui/storage_box_on_x.py, in ctest).
  [window-box]="xvfb xauth openbox xdotool xclip x11-utils python3 fonts-wqy-microhei qt6-translations-l10n"
  # What the window needs at run time beyond its libraries: a CJK font and Qt's Chinese texts.
  [run]="fonts-wqy-microhei qt6-translations-l10n"
  [fuzz]="clang libclang-rt-14-dev llvm-14"  # llvm-14: llvm-symbolizer, for readable sanitizer reports
  [screenshot]="xvfb xauth imagemagick fonts-wqy-microhei"
  # Cross build for 64-bit ARM, run under user-mode emulation on the cross
  # toolchain's own libraries; GoogleTest from source, built for the target.
  [arm64]="g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user googletest"
  # Cross build for 64-bit Windows with mingw-w64 (posix threads), its
  # tests run under wine, GoogleTest from source, and groff for the man page
  # as HTML in the zip, and zlib built for it (korvel-cli.exe reads gzip
  # crawls).
  [windows]="g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest groff python3"
  # The packaging files' checks in ctest: the desktop entry, AppStream metainfo
  # and man page validators, and bash for the completion test.
  [package-checks]="desktop-file-utils appstream man-db bash bash-completion python3 pkgconf"
  # The .deb: building it, and lintian on it, besides the checks above.
  [package]="build-essential dpkg-dev debhelper dh-python fakeroot lintian desktop-file-utils appstream man-db bash python3 pkgconf"
  # The browser page and extension: Emscripten builds them; Chromium (and
  # Firefox ESR for the extension), driven from Node.js by puppeteer-core
  # (from npm, web/package-lock.json), tests them; zip packs the extension.
  [web]="emscripten cmake ninja-build python3 chromium firefox-esr nodejs zip"
  # npm itself, where Node.js came without it (Debian's nodejs does).
  [npm]="npm"
)

wanted=()
for group in "$@"; do
  [[ -n "${groups[$group]+x}" ]] || { echo "ensure-deps: unknown group '$group'" >&2; exit 2; }
  wanted+=(${groups[$group]})
done

missing=()
declare -A seen=()
for pkg in "${wanted[@]}"; do
  [[ -z "${seen[$pkg]+x}" ]] || continue
  seen[$pkg]=1
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
((${#missing[@]})) || exit 0

if [[ $(id -u) -eq 0 ]]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "ensure-deps: missing Debian packages: ${missing[*]}; install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
