#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# korvel-cli as a user runs it, beside a reference doing the same work, in one
# run: whole processes, output to a file, alternating ours and the
# reference, the median of the per-pair ratios.
#
#   bench/cli_bench.sh KORVEL_CLI            the full benchmark (a few minutes)
#   bench/cli_bench.sh KORVEL_CLI --smoke    small inputs, one pair each: checks
#                                            that the results are identical
#
# Cases:
#   batch -t all     a million real-looking addresses (UTF-8, ASCII mixed with
#                    Chinese) beside a plain Python loop (python_reference.py)
#   batch -t plain   their thunder links decoded, beside the same loop
#   huge decode      one 64 MiB thunder link of random printable text, -t plain
#                    -c utf-8, beside coreutils' base64 -d of its payload
#   huge encode      its 48 MiB address, -t qqdl -c utf-8, beside base64 -w0
# Each result is compared byte for byte with the reference's before it is timed.
# Then the peak memory of every mode on one 30 MiB line, beside the bound it
# must stay under: twice the line, plus its output, plus 16 MiB.
set -euo pipefail

cli=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [[ "${2:-}" == "--smoke" ]]; then
  lines=5000 huge_mib=1 line_mib=1 pairs=1 smoke=1
else
  lines=1000000 huge_mib=64 line_mib=30 pairs=${KORVEL_BENCH_PAIRS:-9} smoke=0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/make_bench_data.py" "$work" "$lines" "$huge_mib" "$line_mib"
reference="python3 $here/python_reference.py"

# Runs a command with stdin from a file and stdout to a file; prints
# "seconds peak_kib".
timed() {
  local input=$1 output=$2
  shift 2
  local start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/rss" "$@" < "$input" > "$output"
  awk -v a="$start" -v b="$EPOCHREALTIME" -v kib="$(cat "$work/rss")" 'BEGIN { printf "%.4f %d\n", b - a, kib }'
}

# pairs OURS_IN OURS_CMD... -- REF_IN REF_CMD...
# Times PAIRS alternating pairs and prints the median of the reference's time
# over ours, the median times and our peak memory.
pairs() {
  local ours_in=$1
  shift
  local ours=()
  while [[ $1 != -- ]]; do ours+=("$1"); shift; done
  shift
  local ref_in=$1
  shift
  local ratios=() ours_times=() ref_times=() peak=0
  for _ in $(seq "$pairs"); do
    read -r ours_seconds kib < <(timed "$ours_in" "$work/ours" "${ours[@]}")
    read -r ref_seconds _ < <(timed "$ref_in" "$work/ref" "$@")
    ratios+=("$(awk -v o="$ours_seconds" -v r="$ref_seconds" 'BEGIN { printf "%.4f", (o > 0 ? r / o : 0) }')")
    ours_times+=("$ours_seconds")
    ref_times+=("$ref_seconds")
    ((kib > peak)) && peak=$kib
  done
  echo "$(median "${ratios[@]}") $(median "${ours_times[@]}") $(median "${ref_times[@]}") $peak"
}

# same NAME EXPECTED ACTUAL: the bytes must be identical before a time means anything.
same() {
  cmp -s "$2" "$3" || { echo "cli_bench: $1: korvel-cli and the reference wrote different bytes" >&2; exit 1; }
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
mib() { echo $(( ($(stat -c %s "$1") + 1048575) / 1048576 )); }

# report LABEL RESULT GOAL_RATIO MEMORY_LIMIT_MIB
report() {
  read -r ratio ours ref peak <<< "$2"
  awk -v label="$1" -v ratio="$ratio" -v ours="$ours" -v ref="$ref" -v peak="$peak" -v goal="$3" -v limit="$4" 'BEGIN {
    printf "  %-44s %6.2fx as fast (goal >= %sx)  %7.3fs vs %7.3fs  peak %4d MiB (limit %d MiB)\n",
           label, ratio, goal, ours, ref, peak / 1024, limit }'
}

"$cli" -t all < "$work/addresses" > "$work/ours"
$reference all < "$work/addresses" > "$work/ref"
same "batch -t all" "$work/ref" "$work/ours"
"$cli" -t plain < "$work/thunder" > "$work/ours"
$reference plain < "$work/thunder" > "$work/ref"
same "batch -t plain" "$work/ref" "$work/ours"
"$cli" -t plain -c utf-8 < "$work/huge.thunder" > "$work/ours"
same "huge decode" "$work/huge.address" "$work/ours"
"$cli" -t qqdl -c utf-8 < "$work/huge.address" > "$work/ours"
{ printf 'qqdl://'; base64 -w0 < "$work/huge.raw"; echo; } > "$work/ref"
same "huge encode" "$work/ref" "$work/ours"

# memory LABEL INPUT ARGUMENT...: the peak of one run of each mode on one
# long line, beside its bound; false when over it.
over=0
memory() {
  local label=$1 input=$2
  shift 2
  local kib
  kib=$(/usr/bin/time -f '%M' "$cli" "$@" < "$input" 2>&1 > "$work/mode.out" | tail -n 1)
  if ! awk -v label="$label" -v kib="$kib" -v line="$(stat -c %s "$input")" -v out="$(stat -c %s "$work/mode.out")" 'BEGIN {
        mib = 1048576; bound = (2 * line + out) / mib + 16
        printf "  %-40s peak %5.1f MiB (bound %5.1f MiB: 2 x %.1f line + %.1f output + 16)%s\n",
               label, kib / 1024, bound, line / mib, out / mib, (kib / 1024 > bound ? "  OVER" : "")
        exit kib / 1024 > bound }'; then
    over=1
  fi
}

memory_of_every_mode() {
  echo "korvel-cli, peak memory of each mode on one ${line_mib} MiB line:"
  memory "-t all, an address" "$work/line.address" -t all
  memory "-t plain, a thunder link" "$work/line.thunder" -t plain
  memory "--json, an address" "$work/line.address" --json
  memory "--json, a thunder link" "$work/line.thunder" --json
  memory "--tolerant, a thunder link" "$work/line.thunder" --tolerant
  memory "--tolerant --json, a thunder link" "$work/line.thunder" --tolerant --json
  memory "--scan, a percent-encoded link in HTML" "$work/line.html" --scan
  memory "--scan --json, the same" "$work/line.html" --scan --json
  memory "--scan -t all, the same" "$work/line.html" --scan -t all
}

if ((smoke)); then
  memory_of_every_mode
  ((over)) && { echo "cli_bench: a mode went over its memory bound" >&2; exit 1; }
  echo "cli_bench: korvel-cli gives the reference's bytes in every case"
  exit 0
fi

batch_all=$(pairs "$work/addresses" "$cli" -t all -- "$work/addresses" $reference all)
batch_plain=$(pairs "$work/thunder" "$cli" -t plain -- "$work/thunder" $reference plain)
huge_decode=$(pairs "$work/huge.thunder" "$cli" -t plain -c utf-8 -- "$work/huge.payload" base64 -d)
huge_encode=$(pairs "$work/huge.address" "$cli" -t qqdl -c utf-8 -- "$work/huge.raw" base64 -w0)
cat_times=()
for _ in $(seq "$pairs"); do
  read -r seconds _ < <(timed "$work/huge.thunder" "$work/ours" cat)
  cat_times+=("$seconds")
done

echo "korvel-cli, whole process, output to a file; median of $pairs alternating pairs:"
report "batch: $lines addresses, -t all vs Python" "$batch_all" 8 16
report "batch: $lines thunder links, -t plain vs Python" "$batch_plain" 8 16
report "huge: ${huge_mib} MiB link, -t plain -c utf-8 vs base64 -d" "$huge_decode" 2 \
       $(( $(mib "$work/huge.thunder") + $(mib "$work/huge.raw") + 16 ))
report "huge: $((huge_mib * 3 / 4)) MiB address, -t qqdl -c utf-8 vs base64 -w0" "$huge_encode" 1 \
       $(( $(mib "$work/huge.address") + $(mib "$work/huge.payload") + 16 ))
echo "  (floor: cat of the ${huge_mib} MiB link to a file takes $(median "${cat_times[@]}")s, median of $pairs runs)"
memory_of_every_mode
