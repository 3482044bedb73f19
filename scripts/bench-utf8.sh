#!/usr/bin/env bash
# End on a 15 MB log of UTF-8 text (European words and CJK ones among ASCII,
# a TAB after the non-ASCII ones), the real binary on a pseudo-terminal
# (tools/ptybench) in UTF-8 text (/U) against classic text (/U-) on the same
# file, to the last byte of the last page; medians of RUNS interleaved runs.
# KELP_BEFORE names another kelp binary to time beside them (an older build).
#   scripts/bench-utf8.sh BUILD-DIR [RUNS]
source "$(dirname "$0")/bench_common.sh"
runs=${2:-11}
needle="#LAST-LINE#!"  # unlike the first screen at every column, so drawn whole
python3 - "$work/utf8.log" "$needle" <<'PY'
import random, sys
r = random.Random(19)
words = ["Gr\u00fc\u00dfe", "aus", "K\u00f6ln", "na\u00efve", "caf\u00e9", "request", "\u043f\u0440\u0438\u0432\u0435\u0442",
         "\u65e5\u672c\u8a9e", "\u4e2d\u6587", "value", "Stra\u00dfe", "ERROR", "INFO", "\u00e9t\u00e9", "int", "return"]
out, size, i = [], 0, 0
while True:
    line = "2026-12-20 04:%02d:%02d [%s]\t%s\t%s" % (
        i % 60, i % 60, r.choice(words), " ".join(r.choice(words) for _ in range(r.randint(2, 6))),
        " ".join(r.choice(words) for _ in range(r.randint(1, 6))))
    n = len(line.encode()) + 1
    if size + n > 15_000_000:
        break
    out.append(line)
    size += n
    i += 1
out[-1] = sys.argv[2]
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
cd "$work"
pty() {  # PROGRAM SWITCH
  "$build/ptybench" --rows 25 --cols 80 --until "04:00:00" --step end '\e[F' --until "$needle" \
    --quit '\e[21~' -- "$1" utf8.log "$2" | awk '$1 == "end" { print $3 }'
}
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
utf8='' classic='' before=''
for ((r = 0; r < runs; ++r)); do
  utf8+="$(pty "$build/kelp" /U) "
  classic+="$(pty "$build/kelp" /U-) "
  if [ -n "${KELP_BEFORE:-}" ]; then before+="$(pty "$KELP_BEFORE" /U) "; fi
done
utf8=$(median "$utf8") classic=$(median "$classic")
ms() { awk -v u="$1" 'BEGIN { printf "%.1f ms", u / 1000 }'; }
extra=''
[ -z "$before" ] || extra=", UTF-8 text with $KELP_BEFORE $(ms "$(median "$before")")"
echo "End on a 15 MB UTF-8 log on a terminal ($runs runs): UTF-8 text $(ms "$utf8"), classic text $(ms "$classic")$extra"
awk -v a="$utf8" -v b="$classic" 'BEGIN {
  r = b > 0 ? a / b : 0
  printf "%-58s %8.2f (goal <= 1.2) %s\n", "End on 15 MB UTF-8, UTF-8 text / classic text", r, r <= 1.2 ? "ok" : "MISSED" }'
