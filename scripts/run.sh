#!/usr/bin/env bash
# Builds KELP (release) and starts it with the given arguments.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" build >&2
cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELP_TESTS=OFF >/dev/null
ninja -C "$top/build/release" kelp >/dev/null
exec "$top/build/release/kelp" "$@"
