# Sourced by the benchmark scripts (not run on its own): strict mode, the
# build directory from the first argument, the source tree, and a work
# directory removed at exit. Python there can `import bench_text`.
set -euo pipefail
build=$(cd "${1:?build directory}" && pwd)
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PYTHONPATH="$top/scripts${PYTHONPATH:+:$PYTHONPATH}"
