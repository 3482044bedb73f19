#!/usr/bin/env bash
# Find of a text on the last line of a 16 MB file through the headless
# driver, beside grep -c over the same file in the same run. Prints the
# best of several runs of each and the ratio (goal: at most 4).
#   scripts/bench-search.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?build directory with kelp-headless}" && pwd)
runs=${2:-5}
headless="$build/kelp-headless"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 16,000,000 bytes of 64-byte lines (inside the block index's 1,023 blocks),
# the text only on the last line.
python3 - "$work/big.txt" <<'PY'
import sys
line = b"The quick brown fox jumps over the lazy dog; nothing here %06d\n"
n = 16_000_000 // 64
with open(sys.argv[1], "wb") as f:
    for i in range(n - 1):
        f.write(line % i)
    f.write(b"and at the very end the needle appears....................... \n")
PY
cd "$work"

now() { date +%s%N; }
best() {  # best wall time in microseconds of RUNS runs of a command
  local b=0 t0 t1 d
  for ((i = 0; i < runs; ++i)); do
    t0=$(now); "$@" >"$work/out" 2>&1; t1=$(now)
    d=$(((t1 - t0) / 1000))
    if ((b == 0 || d < b)); then b=$d; fi
  done
  echo "$b"
}

kelp_us=$(best "$headless" --keys 'F "needle" Enter' -- big.txt)
grep -q 'needle appears' "$work/out" || { echo "bench-search: the Find did not show the match" >&2; exit 1; }
grep_us=$(best grep -c needle big.txt)
grep -qx 1 "$work/out" || { echo "bench-search: grep did not count one line" >&2; exit 1; }
awk -v k="$kelp_us" -v g="$grep_us" 'BEGIN {
  printf "search 16 MB: kelp-headless Find %.1f ms, grep -c %.1f ms, ratio %.2f (goal <= 4)\n", k / 1000, g / 1000, k / g }'
