#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the given targets one after another and prints at the end how long
# each took, also when one fails: the later ones do not run then, and the
# status is the failed one's.
# Usage: tools/make-stages.sh TARGET...   (run from the Makefile, with $MAKE)
set -uo pipefail
read -ra make <<<"${MAKE:-make}"
names=() took=() outcome=()
status=0

report() {
  echo
  printf '%-16s %9s  %s\n' stage time outcome
  for i in "${!names[@]}"; do printf '%-16s %9s  %s\n' "${names[i]}" "${took[i]}" "${outcome[i]}"; done
}

for target in "$@"; do
  names+=("$target")
  if ((status != 0)); then
    took+=("-") outcome+=("not run")
    continue
  fi
  start=$SECONDS
  "${make[@]}" --no-print-directory "$target"
  status=$?
  seconds=$((SECONDS - start))
  took+=("$(printf '%d:%02d' $((seconds / 60)) $((seconds % 60)))")
  if ((status == 0)); then outcome+=("passed"); else outcome+=("failed (status $status)"); fi
done
report
exit "$status"
