#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop entry passes desktop-file-validate without an error or a
# warning (its hints are shown), and the AppStream metainfo passes
# `appstreamcli validate` without any issue.
# Usage: desktop_files_test.sh DESKTOP_FILE METAINFO_FILE
set -euo pipefail
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
failures=0

report=$(desktop-file-validate "$1" 2>&1) || failures=$((failures + 1))
[[ -n $report ]] && echo "$report"
if grep -qE ': (error|warning): ' <<<"$report"; then failures=$((failures + 1)); fi

appstreamcli validate --no-net --strict "$2" || failures=$((failures + 1))

if ((failures)); then
  echo "$failures desktop file check(s) failed"
  exit 1
fi
echo "desktop entry and metainfo: all checks passed"
