#!/usr/bin/env bash
# Copy of a whole 15 MB file to another with alt-D (kelp-headless: mark the
# first line, End, mark the last, alt-D), against sed 's/$/\r/' to a file,
# medians of interleaved runs. Usage: bench-copy.sh BUILD-DIR
source "$(dirname "$0")/bench_common.sh"
python3 - "$work/big.txt" <<'PY'
import sys
from bench_text import lines_within, log_lines
open(sys.argv[1], "w").write("\n".join(lines_within(log_lines(11), 15_000_000)) + "\n")
PY
cd "$work"
keys='alt-M End alt-B alt-D "copy.txt" Enter'
"$build/kelp-headless" --keys "$keys" -- big.txt >/dev/null
sed 's/$/\r/' big.txt > want.txt
cmp -s copy.txt want.txt || { echo "bench-copy: the copy differs from sed's" >&2; exit 1; }
out=$("$top/scripts/interleave.py" 15 \
  "kelp=rm -f copy.txt; '$build/kelp-headless' --keys '$keys' -- big.txt" \
  "sed=rm -f copy.txt; sed 's/\$/\\r/' big.txt > copy.txt")
k=$(awk '$1 == "kelp" {print $2}' <<<"$out")
s=$(awk '$1 == "sed" {print $2}' <<<"$out")
awk -v k="$k" -v s="$s" 'BEGIN { printf "Copy of 15 MB with alt-D: kelp-headless %.1f ms, sed %.1f ms, ratio %.2f (goal <= 2)\n", k/1e6, s/1e6, k/s }'
