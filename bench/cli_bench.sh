#!/usr/bin/env bash
# Whole-process speed and peak memory of korvel-cli beside coreutils' base64,
# on one huge line read from a file.
#   bench/cli_bench.sh KORVEL_CLI [DECODE_MIB]
# DECODE_MIB is the size of the thunder link to decode (default 64); the
# address to encode is three quarters of it (48).  With a small size this is a
# quick check that the results are right; the timings then mean little.
set -euo pipefail

cli=$1
decode_mib=${2:-64}
runs=5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A printable address whose thunder link ("AA" address "ZZ", in Base64) is
# DECODE_MIB MiB long.
address_bytes=$(( decode_mib * 1024 * 1024 / 4 * 3 - 4 ))
{ printf 'http://example.org/'; head -c "$address_bytes" /dev/zero | tr '\0' 'x' | head -c $(( address_bytes - 19 )); } > "$work/address"
printf 'AA%sZZ' "$(cat "$work/address")" | base64 -w0 > "$work/payload"
{ printf 'thunder://'; cat "$work/payload"; printf '\n'; } > "$work/thunder"
{ cat "$work/address"; printf '\n'; } > "$work/address.line"
printf 'AA' > "$work/prefix"; printf 'ZZ' > "$work/suffix"

# Runs a command RUNS times with stdin from $1, prints "best_seconds peak_kib".
measure() {
  local input=$1; shift
  local best="" peak=0
  for _ in $(seq "$runs"); do
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "$@" < "$input" > /dev/null
    local seconds
    seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.4f", b - a}')
    read -r kib < "$work/time"
    if [[ -z "$best" ]] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    (( kib > peak )) && peak=$kib
  done
  echo "$best $peak"
}

# The results must be right before their speed means anything.
"$cli" -t plain -c utf-8 < "$work/thunder" | cmp -s - "$work/address.line" \
  || { echo "cli_bench: decoding the thunder link did not give the address back" >&2; exit 1; }
{ printf 'qqdl://'; base64 -w0 < "$work/address"; printf '\n'; } > "$work/qqdl.expected"
"$cli" -t qqdl -c utf-8 < "$work/address.line" | cmp -s - "$work/qqdl.expected" \
  || { echo "cli_bench: the qqdl link differs from base64 -w0" >&2; exit 1; }

read -r ours_decode ours_decode_kib < <(measure "$work/thunder" "$cli" -t plain -c utf-8)
read -r ref_decode _ < <(measure "$work/payload" base64 -d)
read -r ours_encode ours_encode_kib < <(measure "$work/address.line" "$cli" -t qqdl -c utf-8)
read -r ref_encode _ < <(measure "$work/address" base64 -w0)

line_kib() { echo $(( $(stat -c %s "$1") / 1024 )); }
report() {  # what, ours, reference, peak_kib, line_file, target
  awk -v what="$1" -v ours="$2" -v ref="$3" -v peak="$4" -v line="$(line_kib "$5")" -v target="$6" 'BEGIN {
    speed = (ours > 0) ? ref / ours : 0
    limit = 3 * line + 16 * 1024
    printf "  %-34s %7.4fs vs %7.4fs  %5.2fx as fast (%s)   peak %4d MiB (limit %4d MiB)\n",
           what, ours, ref, speed, target, peak / 1024, limit / 1024 }'
}
echo "korvel-cli on one ${decode_mib} MiB line, best of $runs runs:"
report "decode: -t plain vs base64 -d" "$ours_decode" "$ref_decode" "$ours_decode_kib" "$work/thunder" "target >= 2x"
report "encode: -t qqdl vs base64 -w0" "$ours_encode" "$ref_encode" "$ours_encode_kib" "$work/address" "target >= 1x"
