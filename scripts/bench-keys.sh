#!/usr/bin/env bash
# What one Down costs: the real kelp binary beside less on a pseudo-terminal
# (tools/ptybench), over the same file, at 80x25 and 200x50. Each program gets
# DOWNS line steps, one at a time; for each the driver counts the CPU time of
# the program's threads (/proc/PID/task/*/schedstat) and the time from the key
# to the last byte of the answer. Printed: CPU per Down (the mean) and key to
# last byte (the median), each as KELP / less. ROUNDS runs of each program
# are interleaved and their figures pooled.
#   scripts/bench-keys.sh BUILD-DIR [DOWNS] [ROUNDS]
source "$(dirname "$0")/bench_common.sh"
downs=${2:-300}
rounds=${3:-2}
bench="$build/ptybench"
[ -x "$bench" ] || { echo "bench-keys: $bench is not built" >&2; exit 1; }
command -v less >/dev/null || { echo "bench-keys: less is not installed (scripts/setup.sh bench)" >&2; exit 1; }
python3 - "$work/log.txt" <<'PY'
import sys
from bench_text import lines_within, log_lines
open(sys.argv[1], "w").write("\n".join(lines_within(log_lines(21), 2_000_000)) + "\n")
PY
cd "$work"

# run PROGRAM SIZE: one run of DOWNS steps; prints "bytes us cpu-us" a Down.
run() {
  local prog=$1 size=$2 key quit cmd
  if [ "$prog" = kelp ]; then key='\e[B' quit='\e[21~' cmd=("$build/kelp" log.txt)
  else key='j' quit='q' cmd=(less log.txt); fi
  local args=(--rows "${size#*x}" --cols "${size%x*}" --idle 60 --quit "$quit" --until "2026-12-20 04:00:00")
  for ((i = 0; i < downs; ++i)); do args+=(--step "down$i" "$key"); done
  "$bench" "${args[@]}" -- "${cmd[@]}" | awk '$1 ~ /^down/ { print $2, $3, $4 }'
}

sizes=(80x25 200x50)
declare -A steps
for ((round = 0; round < rounds; ++round)); do
  for size in "${sizes[@]}"; do
    for p in kelp less; do
      steps[$p,$size]+=$(run "$p" "$size")$'\n'
    done
  done
done

echo "One Down on a pseudo-terminal ($downs Downs x $rounds rounds; less $(less --version | head -1 | awk '{print $2}'))"
printf '%-8s %-5s %12s %14s %14s\n' size prog "bytes/Down" "CPU us/Down" "key-to-last us"
declare -A cpu lat
for size in "${sizes[@]}"; do
  for p in kelp less; do
    read -r bytes c l < <(grep . <<<"${steps[$p,$size]}" | sort -k2,2n | awk '
      { b += $1; c += $3; t[NR] = $2 } END { printf "%.1f %.1f %d\n", b / NR, c / NR, t[int((NR + 1) / 2)] }')
    cpu[$p,$size]=$c
    lat[$p,$size]=$l
    printf '%-8s %-5s %12s %14s %14s\n' "$size" "$p" "$bytes" "$c" "$l"
  done
done
ratio() {  # label value baseline goal
  awk -v l="$1" -v a="$2" -v b="$3" -v g="$4" 'BEGIN {
    # A figure of 0 is one /proc did not give: no ratio, and no pass.
    if (a <= 0 || b <= 0) { printf "%-44s %8s (goal <= %s) NOT MEASURED\n", l, "-", g; exit }
    r = a / b
    printf "%-44s %8.2f (goal <= %s) %s\n", l, r, g, r <= g ? "ok" : "MISSED" }'
}
for size in "${sizes[@]}"; do
  ratio "CPU per Down kelp / less, $size" "${cpu[kelp,$size]}" "${cpu[less,$size]}" 1.5
done
ratio "Key to last byte of a Down kelp / less, 200x50" "${lat[kelp,200x50]}" "${lat[less,200x50]}" 1.5
