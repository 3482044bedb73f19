#!/usr/bin/env bash
# Whether two builds of kelp send the terminal the same bytes: one session of
# keys (line and page steps, the ends, sideways, wrap, hex, two windows, a
# find) over a log, a coloured file and a UTF-8 file with wide characters and
# combining marks, at 80x25 and 200x50, through each build's kelp on a
# pseudo-terminal (tools/ptybench --save), the saved bytes compared.
#   scripts/check-render-session.sh OLD-BUILD-DIR NEW-BUILD-DIR
set -euo pipefail
old=$(cd "${1:?old build directory}" && pwd)
new=$(cd "${2:?new build directory}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PYTHONPATH="$top/scripts${PYTHONPATH:+:$PYTHONPATH}"
cd "$work"
python3 - <<'PY'
from bench_text import lines_within, log_lines
log = lines_within(log_lines(21), 400_000)
open("log.txt", "w").write("\n".join(log) + "\n")
open("colour.txt", "w").write("".join(
    f"\x1b[3{i % 8}m{line[:60]}\x1b[0m \x1b[1;4{(i // 8) % 8}m{line[60:]}\x1b[0m b\bbo\bo_\bx\t{i}\n"
    for i, line in enumerate(log[:3000])))
wide = "漢字かな 表示テスト e\u0301 a\u0308\u0301 ＡＢＣ 😀 ñ"
open("utf8.txt", "w").write("".join(
    f"{i:5} {wide[i % 7:]} {line[:i % 230]}\t{wide * (i % 4)}\n" for i, line in enumerate(log[:3000])))
PY
down='\e[B' up='\e[A' pgdn='\e[6~' pgup='\e[5~' right='\e[C' left='\e[D'
keys=()
step() { keys+=(--step "s${#keys[@]}" "$1"); }
for ((i = 0; i < 40; ++i)); do step "$down"; done
for k in "$pgdn" "$pgdn" "$up" "$up" "$up" "$pgup" '\e[F' '\e[H'; do step "$k"; done
for ((i = 0; i < 6; ++i)); do step "$right"; done
for k in "$down" "$down" "$left" "$left" w "$down" "$down" "$pgdn" w '\eh' "$down" "$down" "$pgdn" '\eh' \
         '\ew' '\r' "$down" "$down" '\x16' "$down" "$pgdn" '\ew' '\ee' "$down" "$pgdn" '\ee' \
         's' 'a\r' "$down" 'y' "$down" "$down" "$pgdn"; do step "$k"; done
status=0
for lang in C C.UTF-8; do
  for file in log.txt colour.txt utf8.txt; do
    for size in 80x25 200x50; do
      for build in old new; do
        dir=$old
        [ "$build" = new ] && dir=$new
        LANG=$lang "$new/ptybench" --rows "${size#*x}" --cols "${size%x*}" --idle 80 --save "$build.bytes" \
          --quit '\e[21~' "${keys[@]}" -- env KELP_SWITCHES=/A "$dir/kelp" "$file" >/dev/null || true
      done
      if cmp -s old.bytes new.bytes; then
        echo "same      $lang $file $size ($(wc -c <new.bytes) bytes)"
      else
        echo "DIFFERENT $lang $file $size ($(wc -c <old.bytes) / $(wc -c <new.bytes) bytes)"
        status=1
      fi
    done
  done
done
exit $status
