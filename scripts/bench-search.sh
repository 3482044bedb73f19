#!/usr/bin/env bash
# Find of a text on the last line of a 16 MB file through the headless
# driver, beside grep -c over the same file in the same run. Prints the
# medians of RUNS interleaved runs of each (tools/timerun) and the ratio
# (goal: at most 4).
#   scripts/bench-search.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?build directory with kelp-headless}" && pwd)
runs=${2:-21}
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

# The match is shown, and grep counts one line.
"$headless" --keys 'F "needle" Enter' -- big.txt | grep -q 'needle appears' ||
  { echo "bench-search: the Find did not show the match" >&2; exit 1; }
[ "$(grep -c needle big.txt)" = 1 ] || { echo "bench-search: grep did not count one line" >&2; exit 1; }
# Classic text, and UTF-8 text (matched by characters).
times=$(LANG=C KELP_SWITCHES= "$build/timerun" --runs "$runs" "$headless" --keys 'F "needle" Enter' -- big.txt \
  ::: grep -c needle big.txt ::: "$headless" --keys 'F "needle" Enter' -- big.txt /U)
kelp_us=$(sed -n 1p <<<"$times" | cut -d' ' -f1)
grep_us=$(sed -n 2p <<<"$times" | cut -d' ' -f1)
utf8_us=$(sed -n 3p <<<"$times" | cut -d' ' -f1)
awk -v k="$kelp_us" -v g="$grep_us" -v u="$utf8_us" 'BEGIN {
  printf "search 16 MB (medians): kelp-headless Find %.1f ms, in UTF-8 text %.1f ms, grep -c %.1f ms, ratios %.2f and %.2f (goal <= 4)\n",
    k / 1000, u / 1000, g / 1000, k / g, u / g }'
