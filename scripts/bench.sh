#!/usr/bin/env bash
# Builds the benchmarks (release) and prints every figure with its ratio
# against the baseline measured in the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" bench
dir="$top/build/bench"
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_BENCH=ON >/dev/null
ninja -C "$dir" kelp_bench kelp-headless kelp ptybench timerun
"$dir/kelp_bench" "$@"
for s in "$top"/scripts/bench-*.sh; do
  [ -x "$s" ] && "$s" "$dir"
done
