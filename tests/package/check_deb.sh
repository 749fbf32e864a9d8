#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the built Korvel .debs: lintian finds no error and no warning (there
# are no overrides); unpacked together into a scratch folder, each package
# holds its files (the README among its documentation), the library exports
# its symbols file's symbols, and the C library, the Python module and
# korvel-cli work from what was unpacked, not from the build tree.
# Usage: check_deb.sh DEB_DIR
set -euo pipefail
dir=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(cd "$here/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

packages=(libkorvel1 libkorvel-dev python3-korvel korvel-cli korvel)
declare -A deb=()
for package in "${packages[@]}"; do
  found=("$dir/${package}_"*.deb)
  [[ -f ${found[0]} ]] || { fail "no ${package} .deb in $dir"; continue; }
  deb[$package]=${found[0]}
done
((failures == 0)) || exit 1

echo "== lintian"
lintian --fail-on error,warning --info "${deb[@]}" || fail "lintian"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
for package in "${packages[@]}"; do dpkg-deb -x "${deb[$package]}" "$root"; done
version=$(dpkg-deb -f "${deb[korvel-cli]}" Version)
upstream=${version#*:}
upstream=${upstream%-*}
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

echo "== files, package by package"
declare -A files=(
  [libkorvel1]="usr/lib/$multiarch/libkorvel.so.1 usr/share/doc/libkorvel1/copyright"
  [libkorvel-dev]="usr/include/korvel.h usr/lib/$multiarch/libkorvel.so usr/lib/$multiarch/pkgconfig/korvel.pc usr/lib/$multiarch/cmake/korvel/korvel-config.cmake"
  [python3-korvel]="usr/lib/python3/dist-packages/korvel/__init__.py usr/lib/python3/dist-packages/korvel/__init__.pyi usr/lib/python3/dist-packages/korvel/py.typed usr/lib/python3/dist-packages/korvel/archive.py usr/lib/python3/dist-packages/korvel/crawl.py usr/bin/korvel-crawl usr/share/man/man1/korvel-crawl.1.gz"
  [korvel-cli]="usr/bin/korvel-cli usr/share/man/man1/korvel-cli.1.gz usr/share/bash-completion/completions/korvel-cli"
  [korvel]="usr/bin/korvel usr/share/man/man1/korvel.1.gz usr/share/applications/korvel.desktop usr/share/metainfo/org.example.korvel.metainfo.xml"
)
for size in 16 24 32 48 64 72 96 128; do files[korvel]+=" usr/share/icons/hicolor/${size}x${size}/apps/korvel.png"; done
for package in "${packages[@]}"; do
  listing=$(dpkg-deb -c "${deb[$package]}")
  for file in ${files[$package]}; do
    grep -q " \./$file\( \|$\)" <<<"$listing" || fail "$file is not in $package"
  done
done
ls "$root"/usr/lib/python3/dist-packages/korvel/_korvel*.so >/dev/null || fail "the compiled module is not in python3-korvel"

echo "== dependencies"
depends_of() { dpkg-deb -f "${deb[$1]}" Depends; }
[[ $(depends_of libkorvel-dev) == *"libkorvel1 (= $version)"* ]] || fail "libkorvel-dev does not depend on this libkorvel1"
for package in korvel-cli korvel python3-korvel; do
  [[ $(depends_of "$package") == *libstdc++6* ]] || fail "$package lacks its libraries' dependencies: $(depends_of "$package")"
done
[[ $(depends_of python3-korvel) == *libkorvel1* ]] || fail "python3-korvel does not depend on libkorvel1"
[[ $(depends_of python3-korvel) == *python3* ]] || fail "python3-korvel does not depend on python3"
for needed in libqt6widgets6 fonts-wqy-microhei; do
  [[ $(depends_of korvel) == *"$needed"* ]] || fail "korvel's Depends lacks $needed"
done
[[ $(dpkg-deb -f "${deb[korvel]}" Recommends) == *qt6-translations-l10n* ]] || fail "korvel's Recommends lacks qt6-translations-l10n"
[[ $(dpkg-deb -f "${deb[python3-korvel]}" Recommends) == *python3-distributed* ]] ||
  fail "python3-korvel's Recommends lacks python3-distributed, which korvel-crawl needs"

echo "== the library exports its symbols file's symbols, and nothing else"
exported=$(nm -D --defined-only "$root/usr/lib/$multiarch/libkorvel.so.1" | awk '{print $3}' | sort)
recorded=$(sed -n 's/^ \([a-z_]*\)@Base .*/\1/p' "$root_dir/debian/libkorvel1.symbols" | sort)
[[ $exported == "$recorded" ]] || fail "the exported symbols are not the symbols file's: $(diff <(echo "$recorded") <(echo "$exported") || true)"
objdump -p "$root/usr/lib/$multiarch/libkorvel.so.1" | grep -q 'SONAME *libkorvel.so.1' || fail "the SONAME is not libkorvel.so.1"

# Programs and the module find the unpacked library.
export LD_LIBRARY_PATH=$root/usr/lib/$multiarch
for program in korvel korvel-cli; do
  missing=$(ldd "$root/usr/bin/$program" | grep 'not found' || true)
  [[ -z $missing ]] || fail "usr/bin/$program lacks libraries: $missing"
done

echo "== C: the README's example against the unpacked header and library"
"$here/c_library_test.sh" "$root" "$root_dir/README.md" || fail "the C library"

echo "== Python: the module's tests against the unpacked module"
PYTHONPATH=$root/usr/lib/python3/dist-packages KORVEL_CLI=$root/usr/bin/korvel-cli \
  KORVEL_FIXTURES=$root_dir/tests/fixtures \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider "$root_dir/tests/python" || fail "the Python module"
PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
  "import korvel, sys; sys.exit(0 if korvel.__file__.startswith('$root/') else 1)" || fail "python3 imported another korvel"

echo "== korvel-cli reading web archives, and korvel-crawl on a local Dask cluster, as unpacked"
PYTHONPATH=$root/usr/lib/python3/dist-packages KORVEL_CLI=$root/usr/bin/korvel-cli KORVEL_CRAWL=$root/usr/bin/korvel-crawl \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider -k "every_link_of_every_page or parts_hold_what_korvel_cli_prints" \
  "$root_dir/tests/crawl" || fail "korvel-cli and korvel-crawl over web archives"

echo "== korvel-cli, run from another folder"
cli=$root/usr/bin/korvel-cli
expected=$'flashget://W0ZMQVNIR0VUXWFiY1tGTEFTSEdFVF0=\nqqdl://YWJj\nthunder://QUFhYmNaWg=='
actual=$(cd "$scratch" && "$cli" abc) || fail "korvel-cli abc exited with $?"
[[ $actual == "$expected" ]] || fail "korvel-cli abc printed: $actual"
actual=$(cd "$scratch" && "$cli" --version) || fail "korvel-cli --version exited with $?"
[[ $actual == "korvel-cli $upstream" ]] || fail "korvel-cli --version printed '$actual', the package is $version"
actual=$(cd "$scratch" && printf 'thunder://QUFhYmNaWg==\r\n' | "$cli" -t plain) || fail "korvel-cli -t plain exited with $?"
[[ $actual == abc ]] || fail "korvel-cli -t plain printed: $actual"

echo "== korvel starts and stays up (offscreen)"
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$root/usr/bin/korvel" >"$scratch/korvel.log" 2>&1 || status=$?
((status == 124)) || fail "korvel ended with status $status before it was stopped: $(cat "$scratch/korvel.log")"

echo "== the README in the documentation of each package but the library's"
for package in libkorvel-dev python3-korvel korvel-cli korvel; do
  readme=$(dpkg-deb -c "${deb[$package]}" | grep -o "\./usr/share/doc/$package/README\.md\(\.gz\)\?$" || true)
  if [[ -z $readme ]]; then
    fail "usr/share/doc/$package/README.md is not in $package"
  else
    # dh_compress gzips it when it is large; either way it is the tree's README.
    cmp -s <(zcat -f "$root/$readme") "$root_dir/README.md" || fail "$readme in $package is not the tree's README.md"
  fi
done

echo "== man pages, completion, desktop entry, metainfo"
"$here/man_pages_test.sh" "$cli" "$root/usr/share/man/man1/korvel-cli.1.gz" "$root/usr/share/man/man1/korvel.1.gz" \
  "$root/usr/share/man/man1/korvel-crawl.1.gz" ||
  fail "man pages"
"$here/completion_test.sh" "$cli" "$root/usr/share/bash-completion/completions/korvel-cli" || fail "completion"
"$here/desktop_files_test.sh" "$root/usr/share/applications/korvel.desktop" \
  "$root/usr/share/metainfo/org.example.korvel.metainfo.xml" || fail "desktop files"
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"

if ((failures)); then
  echo "$failures check(s) of the .debs in $dir failed"
  exit 1
fi
echo "All checks of the .debs passed"
