#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the libFuzzer targets of a fuzz build one after the other.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]   (default: every target)
#
# Each target starts from its seeds in fuzz/corpus/<target>; what it finds
# new goes to BUILD_DIR/fuzz/corpus/<target>, never into the repository.  An
# input that breaks a target is saved in BUILD_DIR/fuzz/findings/ and its log
# is shown; the script then goes on with the next target and fails at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
seconds="$2"
shift 2
targets=("$@")
((${#targets[@]})) || targets=(fuzz_decode fuzz_link fuzz_charset fuzz_options fuzz_converter fuzz_tolerant fuzz_scanner fuzz_archive)

work="$build/fuzz"
mkdir -p "$work/findings" "$work/logs"
failed=()
for target in "${targets[@]}"; do
  program="$work/$target"
  [[ -x "$program" ]] || { echo "fuzz: $program is missing; build the sanitize preset first (make sanitize-build)" >&2; exit 2; }
  mkdir -p "$work/corpus/$target"
  log="$work/logs/$target.log"
  if "$program" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len=8192 \
       -print_final_stats=1 -artifact_prefix="$work/findings/$target-" \
       "$work/corpus/$target" "$here/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf 'fuzz: %-15s %10s executions in %ss, no fault%s\n' "$target" "$runs" "$seconds" \
      "${KORVEL_PORTABLE:+ (portable inner loops)}"
  else
    echo "fuzz: $target FAILED; its log, $log, ends:" >&2
    tail -n 40 "$log" >&2
    failed+=("$target")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: faults found by ${failed[*]}; inputs are in $work/findings/" >&2
  exit 1
fi
