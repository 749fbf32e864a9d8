#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/ensure-deps.sh run by a user who is not root and has no sudo: it
# names the missing packages in one line and fails, installing nothing.
# Every package counts as missing here (dpkg-query is a stand-in); the user is
# "nobody" when the test runs as root.
# Usage: ensure_deps_test.sh ENSURE_DEPS
set -euo pipefail
ensure_deps=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A PATH with only what the script needs: no sudo, and an apt-get that tells
# on itself.
mkdir "$work/bin"
for tool in bash id env; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
printf '#!%s\nexit 1\n' "$(command -v bash)" >"$work/bin/dpkg-query"
printf '#!%s\necho "apt-get was run" >&2\nexit 0\n' "$(command -v bash)" >"$work/bin/apt-get"
chmod 755 "$work/bin/dpkg-query" "$work/bin/apt-get"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  command -v setpriv >/dev/null || { echo "setpriv is missing: cannot run as another user"; exit 77; }
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

set +e
"${as_user[@]}" env -i PATH="$work/bin" bash "$ensure_deps" build bench >"$work/out" 2>"$work/err"
status=$?
set -e

expected="ensure-deps: missing Debian packages: cmake ninja-build ccache g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev time coreutils; install them as root: apt-get install cmake ninja-build ccache g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev time coreutils"
failures=0
if [[ $status -eq 0 ]]; then
  echo "ensure-deps succeeded without being able to install anything"
  failures=$((failures + 1))
fi
if [[ -s "$work/out" || "$(cat "$work/err")" != "$expected" ]]; then
  echo "ensure-deps printed, on standard output:"
  cat "$work/out"
  echo "and on standard error:"
  cat "$work/err"
  echo "instead of the one line:"
  echo "$expected"
  failures=$((failures + 1))
fi
((failures == 0)) || exit 1
echo "without root or sudo, ensure-deps names what to install and stops"
