#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks a built korvel .deb: lintian finds no error and no warning (there
# are no overrides); unpacked into a scratch folder, it holds the programs,
# man pages, completion, desktop entry, icons and metainfo, each valid, and
# its korvel-cli converts.
# Usage: check_deb.sh KORVEL_DEB
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

echo "== lintian"
lintian --fail-on error,warning --info "$deb" || fail "lintian"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
version=$(dpkg-deb -f "$deb" Version)
upstream=${version#*:}
upstream=${upstream%-*}

echo "== files"
files=(
  usr/bin/korvel usr/bin/korvel-cli
  usr/share/man/man1/korvel.1.gz usr/share/man/man1/korvel-cli.1.gz
  usr/share/bash-completion/completions/korvel-cli
  usr/share/applications/korvel.desktop
  usr/share/metainfo/org.example.korvel.metainfo.xml
  usr/share/doc/korvel/copyright
)
for size in 16 24 32 48 64 72 96 128; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/korvel.png")
done
for file in "${files[@]}"; do
  [[ -f $root/$file ]] || fail "$file is not in the package"
done
for program in korvel korvel-cli; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is not executable"
  missing=$(ldd "$root/usr/bin/$program" | grep 'not found' || true)
  [[ -z $missing ]] || fail "usr/bin/$program lacks libraries: $missing"
done

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
for needed in libqt6widgets6 libstdc++6 fonts-wqy-microhei; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ $recommends == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n: $recommends"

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

echo "== man pages, completion, desktop entry, metainfo"
"$here/man_pages_test.sh" "$cli" "$root/usr/share/man/man1/korvel-cli.1.gz" "$root/usr/share/man/man1/korvel.1.gz" ||
  fail "man pages"
"$here/completion_test.sh" "$cli" "$root/usr/share/bash-completion/completions/korvel-cli" || fail "completion"
"$here/desktop_files_test.sh" "$root/usr/share/applications/korvel.desktop" \
  "$root/usr/share/metainfo/org.example.korvel.metainfo.xml" || fail "desktop files"
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"

if ((failures)); then
  echo "$failures check(s) of $(basename "$deb") failed"
  exit 1
fi
echo "$(basename "$deb"): all checks passed"
