#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Scanning crawls, each figure beside its reference in the same run (median
# of RUNS alternating runs of ours and the reference; the first run, from a
# cold start of each program, is in the medians like the warm ones):
#  1. korvel-cli --scan x.warc.gz beside gzip -dc x.warc.gz | korvel-cli --scan,
#     on pages with few links and on pages dense with links;
#  2. -j 2 beside -j 1 on FILES files;
#  3. korvel-crawl on a local cluster of 2 workers beside korvel-cli -j 2
#     --json, over the same files, and its overhead per file.
# The web archives are written by wget crawling a site served on 127.0.0.1
# (bench/make_crawl_data.py), FILES files of PAGES pages of each kind; the
# FILES files of the mixed set are each COPIES of them, pages with few links
# and dense ones in turn, put one after another as a crawler appends records.
#   bench/crawl_bench.sh KORVEL_CLI KORVEL_CRAWL PYTHONPATH [FILES] [PAGES] [RUNS] [COPIES]
set -euo pipefail

cli=$1
crawl=$2
export PYTHONPATH=$3
files=${4:-20}
pages=${5:-30}
runs=${6:-9}
copies=${7:-8}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$here/make_crawl_data.py" "$work" "$files" "$pages"
cat "$work"/few-*.warc.gz > "$work/few.warc.gz"
cat "$work"/dense-*.warc.gz > "$work/dense.warc.gz"
# The mixed set for -j and korvel-crawl: each file COPIES of the crawls,
# few and dense in turn.
mixed=()
for ((i = 0; i < files; i++)); do
  for ((j = 0; j < copies; j++)); do
    kind=$([[ $((j % 2)) == 0 ]] && echo few || echo dense)
    cat "$work/$kind-$(printf '%02d' $(((i + j) % files))).warc.gz"
  done > "$work/mixed-$i.warc.gz"
  mixed+=("$work/mixed-$i.warc.gz")
done

# The results must be right before their speed means anything.
for kind in few dense; do
  ours=$("$cli" --scan "$work/$kind.warc.gz" | wc -l)
  reference=$(gzip -dc "$work/$kind.warc.gz" | "$cli" --scan | wc -l)
  [[ $ours == "$reference" && $ours -gt 0 ]] || { echo "crawl_bench: $kind: $ours links, gzip -dc | korvel-cli: $reference" >&2; exit 1; }
done
"$cli" --scan --json -j 2 "${mixed[@]}" > "$work/cli.jsonl"
/usr/bin/python3 "$crawl" --workers 2 -o "$work/check" "${mixed[@]}" 2> /dev/null
for file in "${mixed[@]}"; do
  "$cli" --scan --json "$file" | cmp -s - "$work/check/parts/$(basename "$file")".*.jsonl ||
    { echo "crawl_bench: korvel-crawl's part of $file differs from korvel-cli's" >&2; exit 1; }
done

# Runs each command of a pair alternately; appends seconds to $work/NAME.
seconds() { local start=$EPOCHREALTIME; "$@" > /dev/null 2>&1; awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'; }
pair() {  # NAME_A NAME_B -- COMMAND_A -- COMMAND_B
  local a=$1 b=$2; shift 3
  local -a first=() second=()
  while [[ $1 != -- ]]; do first+=("$1"); shift; done
  shift; second=("$@")
  for _ in $(seq "$runs"); do
    seconds "${first[@]}" >> "$work/$a"
    seconds "${second[@]}" >> "$work/$b"
  done
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { paste -d' ' "$work/$1" "$work/$2" | awk '{ printf "%.4f\n", ($1 > 0 ? $2 / $1 : 0) }' | median; }
mb() { awk -v bytes="$(cat "$@" | gzip -dc | wc -c)" 'BEGIN { printf "%.1f", bytes / 1e6 }'; }

for kind in few dense; do
  pair "$kind.ours" "$kind.pipe" -- "$cli" --scan "$work/$kind.warc.gz" -- \
    bash -c "gzip -dc '$work/$kind.warc.gz' | '$cli' --scan"
done
pair j2 j1 -- "$cli" --scan -j 2 "${mixed[@]}" -- "$cli" --scan -j 1 "${mixed[@]}"
crawl_run() { rm -rf "$work/out"; /usr/bin/python3 "$crawl" --workers 2 -o "$work/out" "$@"; }
pair cli_json crawl -- bash -c "'$cli' --scan --json -j 2 ${mixed[*]} > '$work/cli.jsonl'" -- crawl_run "${mixed[@]}"
# The engine's fixed cost: a local cluster started and stopped around one
# small file.
pair cli_one crawl_one -- bash -c "'$cli' --scan --json '$work/few-00.warc.gz' > '$work/cli.jsonl'" -- \
  crawl_run "$work/few-00.warc.gz"

few_mb=$(mb "$work/few.warc.gz")
dense_mb=$(mb "$work/dense.warc.gz")
mixed_mb=$(mb "${mixed[@]}")
mixed_gz=$(cat "${mixed[@]}" | wc -c)
show() {  # LABEL FILE MB
  local s; s=$(median < "$work/$2")
  printf "  %-58s %7.3fs %8.1f MB/s\n" "$1" "$s" "$(awk -v mb="$3" -v s="$s" 'BEGIN { print (s > 0 ? mb / s : 0) }')"
}
echo "Crawls: web archives written by wget, median of $runs alternating runs (MB and MB/s of the archives uncompressed):"
echo " one .warc.gz of pages with few links ($few_mb MB):"
show "korvel-cli --scan x.warc.gz" few.ours "$few_mb"
show "gzip -dc x.warc.gz | korvel-cli --scan" few.pipe "$few_mb"
echo "  ratio $(ratio few.ours few.pipe)x  (goal >= 2x)"
echo " one .warc.gz of pages dense with links ($dense_mb MB):"
show "korvel-cli --scan x.warc.gz" dense.ours "$dense_mb"
show "gzip -dc x.warc.gz | korvel-cli --scan" dense.pipe "$dense_mb"
echo "  ratio $(ratio dense.ours dense.pipe)x  (goal >= 1.2x)"
echo " $files files, half of each kind ($mixed_mb MB of pages, $(awk -v b="$mixed_gz" 'BEGIN { printf "%.1f", b / 1e6 }') MB compressed):"
show "korvel-cli --scan -j 2" j2 "$mixed_mb"
show "korvel-cli --scan -j 1" j1 "$mixed_mb"
echo "  -j 2 is $(ratio j2 j1)x as fast as -j 1  (goal >= 1.7x)"
show "korvel-cli --scan --json -j 2 > file" cli_json "$mixed_mb"
show "korvel-crawl --workers 2 (local cluster, started and stopped)" crawl "$mixed_mb"
cli_s=$(median < "$work/cli_json")
crawl_s=$(median < "$work/crawl")
start_s=$(awk -v k="$(median < "$work/crawl_one")" -v c="$(median < "$work/cli_one")" 'BEGIN { print k - c }')
awk -v c="$cli_s" -v k="$crawl_s" -v n="$files" -v start="$start_s" 'BEGIN {
  printf "  korvel-crawl takes %.2fx korvel-cli -j 2 --json'"'"'s time (goal <= 1.25x); of the %.2fs more, %.2fs start and\n",
         (c > 0 ? k / c : 0), k - c, start
  printf "  stop the cluster (korvel-crawl beside korvel-cli on one small file), and %.0f ms go to each file (goal <= 50 ms)\n",
         (k - c - start) * 1000 / n }'
# One core's pace on compressed crawl files, for what a crawl costs.
awk -v s="$(median < "$work/j1")" -v gz="$mixed_gz" -v mb="$mixed_mb" 'BEGIN {
  per_core = gz / 1e6 / s
  printf "  one core: %.1f MB/s of .warc.gz (%.1f MB/s of pages): 1 TB of .warc.gz is %.1f core-hours, 100 TB %.0f;\n",
         per_core, mb / s, 1e6 / per_core / 3600, 1e8 / per_core / 3600
  cores = 1e8 / per_core / 86400
  printf "  100 TB in a day takes %d cores: %d machines of 2 cores, %d of 32\n",
         int(cores + 0.999), int(cores / 2 + 0.999), int(cores / 32 + 0.999) }'
