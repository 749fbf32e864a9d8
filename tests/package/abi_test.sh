#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# libkorvel's binary interface held against the one recorded in the tree
# (lib/abi/), so that no change to korvel.h's functions or types reaches
# programs built against it unnoticed.  An incompatible change needs a new
# soname (KORVEL_SOVERSION) and a new record; a compatible one (a function
# added) needs the record brought up to date.  `make abi-baseline` writes it.
# Usage: abi_test.sh RECORD LIBRARY SUPPRESSIONS HEADERS_DIR
set -uo pipefail
record=$1 library=$2 suppressions=$3 headers=$4
command -v abidiff >/dev/null || { echo "abidiff is missing (Debian's abigail-tools): skipped"; exit 77; }

abidiff --suppressions "$suppressions" --hd2 "$headers" "$record" "$library"
status=$?
# abidiff's status is a set of bits: 1 an error, 2 a usage error, 4 a
# change, 8 a change that breaks programs built against the record.
if ((status == 0)); then
  echo "$(basename "$library"): the binary interface is the recorded one"
  exit 0
fi
if ((status & 3)); then
  echo "abidiff could not compare (status $status)"
elif ((status & 8)); then
  echo "$(basename "$library") breaks programs built against $record: keep the interface, or raise KORVEL_SOVERSION and record it anew (make abi-baseline)"
else
  echo "$(basename "$library") changed its interface compatibly: record it (make abi-baseline) and list the new functions in debian/libkorvel*.symbols"
fi
exit 1
