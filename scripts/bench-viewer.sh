#!/usr/bin/env bash
# End on a 16 MB file through the headless driver, against wc -l on the same
# file, in the same run; and the peak memory of that run against the same run
# on a 1 KB file. Usage: bench-viewer.sh BUILD-DIR
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.txt" "$work/small.txt" <<'PY'
import sys, random
r = random.Random(7)
words = ["alpha", "beta", "gamma", "delta", "return", "int", "value", "ERROR", "INFO", "request"]
out = []
size = 0
i = 0
while size < 16 * 1024 * 1024:
    if i % 3 == 0:
        line = "\t" * r.randint(0, 3) + " ".join(r.choice(words) for _ in range(r.randint(2, 12))) + ";"
    else:
        line = "2026-12-20 04:%02d:%02d [%s]\t%s" % (i % 60, i % 60, r.choice(words), " ".join(r.choice(words) for _ in range(r.randint(3, 9))))
    out.append(line)
    size += len(line) + 1
    i += 1
open(sys.argv[1], "w").write("\n".join(out) + "\n")
open(sys.argv[2], "w").write("\n".join(out[:40])[:1024] + "\n")
PY
best() {  # best wall time in ns of 5 runs of "$@"
  local b=0 t0 t1 d
  for _ in 1 2 3 4 5; do
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    d=$((t1 - t0)); if [ $b -eq 0 ] || [ $d -lt $b ]; then b=$d; fi
  done
  echo $b
}
cd "$work"
kelp_ns=$(best "$build/kelp-headless" --keys End -- big.txt)
wc_ns=$(best wc -l big.txt)
big_kb=$("$build/kelp-headless" --stats --keys End -- big.txt 2>&1 >/dev/null | awk '/peak-rss-kb/ {print $2}')
small_kb=$("$build/kelp-headless" --stats --keys End -- small.txt 2>&1 >/dev/null | awk '/peak-rss-kb/ {print $2}')
awk -v k="$kelp_ns" -v w="$wc_ns" 'BEGIN { printf "End on 16 MB: kelp-headless %.1f ms, wc -l %.1f ms, ratio %.2f (goal <= 3)\n", k/1e6, w/1e6, k/w }'
echo "Peak memory: 16 MB file ${big_kb} KiB, 1 KB file ${small_kb} KiB, difference $((big_kb - small_kb)) KiB (goal <= 1024)"
