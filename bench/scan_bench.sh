#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process speed and peak memory of korvel-cli --scan on a saved web page
# of SIZE_MB megabytes holding LINKS links, beside grep finding the same links
# in the same run: a floor, since grep only finds them, while korvel-cli also
# reads each one tolerantly and writes its plain address.
#   bench/scan_bench.sh KORVEL_CLI [SIZE_MB] [LINKS] [RUNS]
# Defaults: 100 MB, 200 000 links, 9 runs of each, alternating.  With a small
# size this is a quick check that the results are right; the timings then mean
# little.
set -euo pipefail

cli=$1
size_mb=${2:-100}
links=${3:-200000}
runs=${4:-9}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
page=$work/page.html

python3 "$here/make_scan_page.py" "$page" "$size_mb" "$links"
bytes=$(stat -c %s "$page")
# grep in the C locale, its fastest: case-insensitive matching in UTF-8 is
# several times slower.
pattern='(thunder|flashget|qqdl)://[A-Za-z0-9+/=]+'
reference() { LC_ALL=C grep -o -i -E "$pattern" "$page" | wc -l; }

# The results must be right before their speed means anything.
ours_found=$("$cli" --scan "$page" | wc -l)
grep_found=$(reference)
[[ "$ours_found" == "$links" ]] || { echo "scan_bench: korvel-cli found $ours_found links, not $links" >&2; exit 1; }
[[ "$grep_found" == "$links" ]] || { echo "scan_bench: grep found $grep_found links, not $links" >&2; exit 1; }
longest=$(LC_ALL=C grep -o -i -E "$pattern&?[A-Za-z0-9;&#%]*" "$page" | awk '{ if (length > m) m = length } END { print m + 0 }')

# Runs a command once; appends "seconds peak_kib" to the file $1.
measure() {
  local into=$1; shift
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time" "$@" > /dev/null
  awk -v a="$start" -v b="$EPOCHREALTIME" -v kib="$(tail -n 1 "$work/time")" 'BEGIN { printf "%.4f %d\n", b - a, kib }' >> "$into"
}
cat "$page" > /dev/null  # both start from a warm page cache
for _ in $(seq "$runs"); do
  measure "$work/ours" "$cli" --scan "$page"
  measure "$work/grep" bash -c "$(declare -f reference); page='$page'; pattern='$pattern'; reference"
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ours_s=$(cut -d' ' -f1 "$work/ours" | median)
grep_s=$(cut -d' ' -f1 "$work/grep" | median)
# "as fast as grep": the median of the pairs' ratios, grep's time over ours.
ratio=$(paste -d' ' "$work/ours" "$work/grep" | awk '{ printf "%.4f\n", ($1 > 0 ? $3 / $1 : 0) }' | median)
ours_kib=$(cut -d' ' -f2 "$work/ours" | sort -n | tail -n 1)
grep_kib=$(cut -d' ' -f2 "$work/grep" | sort -n | tail -n 1)

awk -v bytes="$bytes" -v links="$links" -v runs="$runs" -v ours="$ours_s" -v ref="$grep_s" \
    -v ours_kib="$ours_kib" -v ref_kib="$grep_kib" -v longest="$longest" -v ratio="$ratio" 'BEGIN {
  mb = bytes / 1e6
  printf "korvel-cli --scan on a %.1f MB page holding %d links, median of %d alternating runs:\n", mb, links, runs
  printf "  %-44s %7.3fs %8.1f MB/s  (goal >= 300 MB/s)  peak RSS %6.1f MiB\n",
         "korvel-cli --scan FILE > /dev/null", ours, (ours > 0 ? mb / ours : 0), ours_kib / 1024
  printf "  %-44s %7.3fs %8.1f MB/s                      peak RSS %6.1f MiB\n",
         "grep -o -i -E (C locale) | wc -l", ref, (ref > 0 ? mb / ref : 0), ref_kib / 1024
  printf "  korvel-cli is %.2fx as fast as the grep floor (median of per-pair ratios); its memory is its buffers plus the longest link (%d bytes), not the page\n",
         ratio, longest
}'
