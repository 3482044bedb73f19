#!/usr/bin/env bash
# The real kelp binary on a pseudo-terminal (tools/ptybench) beside less on the
# same files, in the same run: bytes sent for the first screen, a Down, an Up,
# a PgDn and End; time of End and of a search for the last line. Files: a
# 15 MB log (under the viewer's limit of 1,023 blocks of 16 KiB) and a 1 MB
# one; terminals of 80x25 and 200x50. Times are medians of RUNS interleaved
# runs, measured inside the driver (no process started around each run).
# less runs with no settings of its own (LESS is cleared); it then goes to
# the end of a regular file by seeking, without counting lines, while kelp
# shows line numbers. BENCH_LESS_OPTIONS gives less options (e.g. -N, which
# counts lines as kelp does).
#   scripts/bench-terminal.sh BUILD-DIR [RUNS]
set -euo pipefail
read -r -a less_opts <<<"${BENCH_LESS_OPTIONS:-}"
build=$(cd "${1:?build directory with kelp and ptybench}" && pwd)
runs=${2:-21}
kelp="$build/kelp"
bench="$build/ptybench"
[ -x "$bench" ] || { echo "bench-terminal: $bench is not built" >&2; exit 1; }
have_less=1
command -v less >/dev/null || have_less=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/big.log" "$work/small.log" <<'PY'
import random, sys
r = random.Random(14)
levels = ["INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"]
words = ["request", "handled", "user", "session", "cache", "miss", "hit", "timeout", "retry",
         "queue", "worker", "flush", "commit", "rollback", "GET", "POST", "/api/v1/items",
         "/api/v1/orders", "status=200", "status=404", "status=500", "bytes=1024", "ok"]
def lines(limit):
    out, size, i = [], 0, 0
    while True:
        line = "2026-12-%02d %02d:%02d:%02d.%03d [%s] worker-%d: %s" % (
            1 + i // 500000 % 28, i // 3600 % 24, i // 60 % 60, i % 60, i % 1000,
            r.choice(levels), r.randrange(16),
            " ".join(r.choice(words) for _ in range(r.randint(2, 14))))
        if size + len(line) + 1 > limit:
            break
        out.append(line)
        size += len(line) + 1
        i += 1
    out[-1] = "the last line holds the needle-at-the-end"
    return "\n".join(out) + "\n"
open(sys.argv[1], "w").write(lines(15_000_000))
open(sys.argv[2], "w").write(lines(1_000_000))
PY
cd "$work"

# kelp reads the whole of the big file: End shows its last line.
"$build/kelp-headless" --keys End -- big.log | grep -q needle-at-the-end ||
  { echo "bench-terminal: kelp did not reach the end of big.log" >&2; exit 1; }

keys_kelp=(--quit '\e[21~')
keys_less=(--quit 'q')
declare -A step_kelp=([down]='\e[B' [up]='\e[A' [pgdn]='\e[6~' [end]='\e[F' [prompt]='Fneedle-at' [find]='\r')
declare -A step_less=([down]='j' [up]='k' [pgdn]=' ' [end]='G' [prompt]='/needle-at' [find]='\r')

# drive PROGRAM SIZE FILE STEP... : one run; prints "step bytes us" lines.
drive() {
  local prog=$1 size=$2 file=$3
  shift 3
  local -n steps="step_$prog"
  local -n quit="keys_$prog"
  local args=(--rows "${size#*x}" --cols "${size%x*}" "${quit[@]}")
  # The first screen shows the first line, End and Find the last one.
  args+=(--until "2026-12-01 00:00:00.000")
  local i=0 s
  for s in "$@"; do
    args+=(--step "$s$((i++))" "${steps[$s]}")
    case $s in end | find) args+=(--until "the last line holds") ;; esac
  done
  local cmd=("$kelp" "$file")
  [ "$prog" = less ] && cmd=(less "${less_opts[@]}" "$file")
  "$bench" "${args[@]}" -- "${cmd[@]}"
}

progs=(kelp)
((have_less)) && progs+=(less)
declare -A fig
sizes=(80x25 200x50)
files=(big small)

# Bytes: the same every run; one run each. The first Down also takes away
# the start-up message, so the Down and Up counted are the later ones.
for size in "${sizes[@]}"; do
  for p in "${progs[@]}"; do
    while read -r name bytes _; do
      fig[$p,$size,bytes,$name]=$bytes
    done < <(drive "$p" "$size" big.log down down down up pgdn end)
  done
done

# Times: RUNS runs, programs, files and sizes interleaved.
declare -A times
for ((run = 0; run < runs; ++run)); do
  for size in "${sizes[@]}"; do
    for f in "${files[@]}"; do
      for p in "${progs[@]}"; do
        us=$(drive "$p" "$size" "$f.log" end | awk '$1 == "end0" { print $3 }')
        times[$p,$size,$f,end]+="$us "
        us=$(drive "$p" "$size" "$f.log" prompt find | awk '$1 == "find1" { print $3 }')
        times[$p,$size,$f,find]+="$us "
      done
    done
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "Whole program on a pseudo-terminal ($runs runs; less $( ((have_less)) && less --version | head -1 | awk '{print $2}' || echo 'not installed') ${less_opts[*]})"
printf '%-8s %-6s %8s %8s %8s %8s %8s %8s %10s %10s %10s %10s\n' size prog first down1 down up pgdn end \
  "end15MB" "end1MB" "find15MB" "find1MB"
for size in "${sizes[@]}"; do
  for p in "${progs[@]}"; do
    for f in "${files[@]}"; do
      for k in end find; do fig[$p,$size,$f,$k]=$(median "${times[$p,$size,$f,$k]}"); done
    done
    printf '%-8s %-6s %8s %8s %8s %8s %8s %8s %8.1fms %8.1fms %8.1fms %8.1fms\n' "$size" "$p" \
      "${fig[$p,$size,bytes,start]}" "${fig[$p,$size,bytes,down0]}" "${fig[$p,$size,bytes,down2]}" \
      "${fig[$p,$size,bytes,up3]}" "${fig[$p,$size,bytes,pgdn4]}" "${fig[$p,$size,bytes,end5]}" \
      "$(awk -v u="${fig[$p,$size,big,end]}" 'BEGIN { print u / 1000 }')" \
      "$(awk -v u="${fig[$p,$size,small,end]}" 'BEGIN { print u / 1000 }')" \
      "$(awk -v u="${fig[$p,$size,big,find]}" 'BEGIN { print u / 1000 }')" \
      "$(awk -v u="${fig[$p,$size,small,find]}" 'BEGIN { print u / 1000 }')"
  done
done
echo "(bytes: first screen, first Down, a later Down, Up, PgDn, End on the 15 MB file; times: median to the last byte)"

ratio() {  # label value baseline [goal]
  awk -v l="$1" -v a="$2" -v b="$3" -v g="${4:-}" 'BEGIN {
    r = b > 0 ? a / b : 0
    if (g == "") printf "%-52s %8.2f\n", l, r
    else printf "%-52s %8.2f (goal <= %s) %s\n", l, r, g, r <= g ? "ok" : "MISSED" }'
}
for size in "${sizes[@]}"; do
  cols=${size%x*}
  ratio "Down bytes / one full row ($cols), $size" "${fig[kelp,$size,bytes,down2]}" "$cols" 2
  ratio "Up bytes / one full row ($cols), $size" "${fig[kelp,$size,bytes,up3]}" "$cols" 2
done
if ((have_less)); then
  for size in "${sizes[@]}"; do
    ratio "Down bytes kelp / less, $size" "${fig[kelp,$size,bytes,down2]}" "${fig[less,$size,bytes,down2]}" 1.5
  done
  for size in "${sizes[@]}"; do
    ratio "End time on 15 MB kelp / less, $size" "${fig[kelp,$size,big,end]}" "${fig[less,$size,big,end]}" 0.5
    ratio "End time on 1 MB kelp / less, $size" "${fig[kelp,$size,small,end]}" "${fig[less,$size,small,end]}" 1
  done
  for size in "${sizes[@]}"; do
    ratio "Find of the last line on 15 MB kelp / less, $size" "${fig[kelp,$size,big,find]}" "${fig[less,$size,big,find]}"
    ratio "Find of the last line on 1 MB kelp / less, $size" "${fig[kelp,$size,small,find]}" "${fig[less,$size,small,find]}"
  done
fi
