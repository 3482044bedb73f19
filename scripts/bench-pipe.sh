#!/usr/bin/env bash
# A 16 MB file piped into the viewer and End, against wc -l reading the
# same pipe, medians of interleaved runs: through kelp-headless viewing its
# standard input, through kelp-headless viewing a FIFO by name, and through
# the real kelp on a pseudo-terminal until the last line is shown.
# Usage: bench-pipe.sh BUILD-DIR
source "$(dirname "$0")/bench_common.sh"
# Under the size limit of 1,023 blocks of 16,384 bytes, so every byte is read.
python3 - "$work/big.txt" <<'PY'
import sys
from bench_text import lines_within, log_lines
out = lines_within(log_lines(7), 16_000_000) + ["THE-LAST-LINE-OF-THE-PIPE"]
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
cd "$work"
lines=$(wc -l < big.txt)
shown=$(cat big.txt | "$build/kelp-headless" --stdin --keys End | sed -n 24p)
[ "$shown" = "$(tail -n 1 big.txt)" ] || { echo "bench-pipe: End did not show the last line: $shown" >&2; exit 1; }
out=$("$top/scripts/interleave.py" 21 \
  "kelp=cat big.txt | '$build/kelp-headless' --stdin --keys End" \
  "wc=cat big.txt | wc -l")
k=$(awk '$1 == "kelp" {print $2}' <<<"$out")
w=$(awk '$1 == "wc" {print $2}' <<<"$out")
awk -v k="$k" -v w="$w" -v n="$lines" 'BEGIN { printf "Piped 16 MB (%d lines) and End: kelp-headless %.1f ms, wc -l %.1f ms, ratio %.2f (goal <= 3)\n", n, k/1e6, w/1e6, k/w }'
# The same through a FIFO opened by name, its writer started first.
mkfifo big.fifo
out=$("$top/scripts/interleave.py" 21 \
  "kelp=cat big.txt >big.fifo & '$build/kelp-headless' --keys End -- big.fifo; wait" \
  "wc=cat big.txt >big.fifo & wc -l big.fifo; wait")
k=$(awk '$1 == "kelp" {print $2}' <<<"$out")
w=$(awk '$1 == "wc" {print $2}' <<<"$out")
awk -v k="$k" -v w="$w" 'BEGIN { printf "A FIFO of 16 MB and End: kelp-headless %.1f ms, wc -l %.1f ms, ratio %.2f\n", k/1e6, w/1e6, k/w }'
out=$("$top/scripts/pipe_pty.py" "$build/kelp" "$work/big.txt" "THE-LAST-LINE-OF-THE-PIPE" 15)
k=$(awk '$1 == "kelp" {print $2}' <<<"$out")
w=$(awk '$1 == "wc" {print $2}' <<<"$out")
awk -v k="$k" -v w="$w" 'BEGIN { printf "Piped 16 MB and End, real kelp on a pty: %.1f ms to the last line, wc -l %.1f ms, ratio %.2f (goal <= 3)\n", k/1e6, w/1e6, k/w }'
