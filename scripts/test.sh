#!/usr/bin/env bash
# Builds and runs every test: once as a normal build, once with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" test
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))
status=0
for variant in normal asan; do
  dir="$top/build/$variant"
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$variant" = asan ] && flags+=(-DKELP_SANITIZE=ON)
  echo "== $variant build"
  cmake -S "$top" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
  ninja -C "$dir" -j "$jobs"
  echo "== $variant tests"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=0 ctest -j "$jobs" --output-on-failure --timeout 300) || status=1
done
exit $status
