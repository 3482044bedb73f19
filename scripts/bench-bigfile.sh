#!/usr/bin/env bash
# Files of any size. Through kelp-headless, in the same run as the baseline
# (medians of RUNS interleaved runs, tools/timerun): End on a 1 GB log and on
# a 15 MB one against wc -l, the find of the 1 GB log's last line against
# grep -c, the cost of End per MB at 16 MB and at 1 GB, and the peak memory
# after End on 1 GB. On a pseudo-terminal (tools/ptybench), the real binary:
# End on the 1 GB log against less -N, and on the 15 MB one against most,
# each to the last byte of its last page. The files are made in a temporary
# directory (about 1.1 GB of disk) and removed at the end.
#   scripts/bench-bigfile.sh BUILD-DIR [RUNS]
source "$(dirname "$0")/bench_common.sh"
runs=${2:-5}
needle="the very last line of the file"
python3 - "$work/piece.txt" "$work/log15.txt" "$needle" <<'PY'
import sys
from bench_text import lines_within, log_lines
piece = lines_within(log_lines(7, code_every=3, sep="\t"), 16_000_000)
open(sys.argv[1], "w").write("\n".join(piece) + "\n")
log15 = lines_within(log_lines(7, code_every=3, sep="\t"), 15_000_000)
log15[-1] = sys.argv[3]
open(sys.argv[2], "w").write("\n".join(log15) + "\n")
PY
cd "$work"
# 1 GB: 64 pieces of 16 MB, the last line the needle; 16 MB: one piece so.
{ for _ in $(seq 63); do cat piece.txt; done; sed '$d' piece.txt; echo "$needle"; } >log1g.txt
{ sed '$d' piece.txt; echo "$needle"; } >log16.txt
rm piece.txt
for f in log1g.txt log16.txt log15.txt; do
  "$build/kelp-headless" --keys End -- "$f" | grep -q "$needle" ||
    { echo "bench-bigfile: kelp did not reach the end of $f" >&2; exit 1; }
done
"$build/kelp-headless" --keys "F \"$needle\" Enter" -- log1g.txt | grep -q "$needle" ||
  { echo "bench-bigfile: kelp did not find the last line of log1g.txt" >&2; exit 1; }

med() { sed -n "${1}p" <<<"$2" | cut -d' ' -f1; }
t=$("$build/timerun" --runs "$runs" "$build/kelp-headless" --keys End -- log1g.txt ::: wc -l log1g.txt \
  ::: "$build/kelp-headless" --keys "F \"$needle\" Enter" -- log1g.txt ::: grep -c "$needle" log1g.txt \
  ::: "$build/kelp-headless" --keys End -- log16.txt \
  ::: "$build/kelp-headless" --keys End -- log15.txt ::: wc -l log15.txt)
end1g=$(med 1 "$t") wc1g=$(med 2 "$t") find1g=$(med 3 "$t") grep1g=$(med 4 "$t")
end16=$(med 5 "$t") end15=$(med 6 "$t") wc15=$(med 7 "$t")
size1g=$(stat -c %s log1g.txt) size16=$(stat -c %s log16.txt)
rss=$("$build/kelp-headless" --stats --keys End -- log1g.txt 2>&1 >/dev/null | awk '/peak-rss-kb/ {print $2}')

# The real binary on a pseudo-terminal: the first screen, then End to the
# last byte of the last page.
pty() {  # END-KEYS FILE PROGRAM [ARGS...]
  local keys=$1 file=$2
  shift 2
  "$build/ptybench" --rows 25 --cols 80 --until "2026-12-20 04:01:01" --step end "$keys" --until "$needle" \
    --quit "$quit" -- "$@" "$file" | awk '$1 == "end" { print $3 }'
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A pt
have_less=0 have_most=0
command -v less >/dev/null && have_less=1
command -v most >/dev/null && have_most=1
for ((r = 0; r < runs; ++r)); do
  quit='\e[21~' pt[kelp1g]+="$(pty '\e[F' log1g.txt "$build/kelp") "
  ((have_less)) && quit='q' pt[less1g]+="$(pty 'G' log1g.txt less -N) "
  quit='\e[21~' pt[kelp15]+="$(pty '\e[F' log15.txt "$build/kelp") "
  ((have_most)) && quit='q' pt[most15]+="$(pty 'B' log15.txt most) "
done
for k in "${!pt[@]}"; do pt[$k]=$(median "${pt[$k]}"); done

ratio() {  # label value baseline goal
  awk -v l="$1" -v a="$2" -v b="$3" -v g="$4" 'BEGIN {
    r = b > 0 ? a / b : 0
    printf "%-58s %8.2f (goal <= %s) %s\n", l, r, g, r <= g ? "ok" : "MISSED" }'
}
ms() { awk -v u="$1" 'BEGIN { printf "%.1f ms", u / 1000 }'; }
echo "Big files (medians of $runs runs): End 1 GB $(ms "$end1g"), wc -l $(ms "$wc1g"); find $(ms "$find1g"), grep -c $(ms "$grep1g"); End 16 MB $(ms "$end16"); End 15 MB $(ms "$end15"), wc -l $(ms "$wc15")"
ratio "End on 1 GB, kelp-headless / wc -l" "$end1g" "$wc1g" 1.5
ratio "End on 15 MB, kelp-headless / wc -l" "$end15" "$wc15" 1.5
ratio "Find of the last line of 1 GB, kelp-headless / grep -c" "$find1g" "$grep1g" 1.2
ratio "End per MB, 1 GB / 16 MB" "$(awk -v a="$end1g" -v s="$size1g" 'BEGIN { print a / s }')" \
  "$(awk -v a="$end16" -v s="$size16" 'BEGIN { print a / s }')" 1.3
echo "Peak memory after End on 1 GB: $rss KiB (goal <= 24576) $([ "$rss" -le 24576 ] && echo ok || echo MISSED)"
echo "On a pseudo-terminal: End 1 GB kelp $(ms "${pt[kelp1g]}")$( ((have_less)) && echo ", less -N $(ms "${pt[less1g]}")"); End 15 MB kelp $(ms "${pt[kelp15]}")$( ((have_most)) && echo ", most $(ms "${pt[most15]}")")"
((have_less)) && ratio "End on 1 GB on a terminal, kelp / less -N" "${pt[kelp1g]}" "${pt[less1g]}" 0.3
((have_most)) && ratio "End on 15 MB on a terminal, kelp / most" "${pt[kelp15]}" "${pt[most15]}" 0.7
true
