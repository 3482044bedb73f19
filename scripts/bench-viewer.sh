#!/usr/bin/env bash
# End on a 14 MB file through the headless driver, against wc -l on the same
# file, in the same run: medians of RUNS interleaved runs (tools/timerun). The
# viewer's 1,023 blocks of 16 KiB hold about 14.8 MB of this text; the script
# checks that End shows the last line. And the peak memory of that run
# against the same run on a 1 KB file.
#   scripts/bench-viewer.sh BUILD-DIR [RUNS]
source "$(dirname "$0")/bench_common.sh"
runs=${2:-21}
python3 - "$work/big.txt" "$work/small.txt" <<'PY'
import sys
from bench_text import lines_within, log_lines
out = lines_within(log_lines(7, code_every=3, sep="\t"), 14_000_000)
out[-1] = "the very last line of the file"
open(sys.argv[1], "w").write("\n".join(out) + "\n")
open(sys.argv[2], "w").write("\n".join(out[:40])[:1024] + "\n")
PY
cd "$work"
# The whole file is read: End shows its last line.
"$build/kelp-headless" --keys End -- big.txt | grep -q "the very last line of the file" ||
  { echo "bench-viewer: kelp did not reach the end of big.txt" >&2; exit 1; }
times=$("$build/timerun" --runs "$runs" "$build/kelp-headless" --keys End -- big.txt ::: wc -l big.txt)
kelp_us=$(sed -n 1p <<<"$times" | cut -d' ' -f1)
wc_us=$(sed -n 2p <<<"$times" | cut -d' ' -f1)
big_kb=$("$build/kelp-headless" --stats --keys End -- big.txt 2>&1 >/dev/null | awk '/peak-rss-kb/ {print $2}')
small_kb=$("$build/kelp-headless" --stats --keys End -- small.txt 2>&1 >/dev/null | awk '/peak-rss-kb/ {print $2}')
awk -v k="$kelp_us" -v w="$wc_us" -v n="$runs" 'BEGIN { printf "End on 14 MB (median of %d): kelp-headless %.1f ms, wc -l %.1f ms, ratio %.2f (goal <= 2)\n", n, k/1e3, w/1e3, k/w }'
echo "Peak memory: 14 MB file ${big_kb} KiB, 1 KB file ${small_kb} KiB, difference $((big_kb - small_kb)) KiB (goal <= 1024)"
