#!/usr/bin/env bash
# Times the Krita plug-in on the 12-megapixel benchmark picture (a 4000 x 3000 layer) inside a
# headless Krita: reading the layer, painting it, adding the new layer (bench/krita/krita_timings.py).
# Krita runs with the home the tests keep warm (BUILD_DIR/krita-home).
# Usage: bench/krita/krita-timings.sh [BUILD_DIR] [RUNS] [LOOK]    (defaults: build, 3, none)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
look=${3:-}
input=$PWD/bench-pictures/photo_12mp.png
[ -f "$input" ] || bash tools/make-large.sh bench-pictures >/dev/null
cmake --build "$build" --target morvalen_python >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$build/krita-home"
HOME=$build/krita-home QT_QPA_PLATFORM=offscreen PYTHONPATH="$build/python:$PWD/krita:$PWD/bench/krita" \
  kritarunner -s krita_timings "$tmp/report" "$input" "$runs" "$look" >"$tmp/log" 2>&1 || true
if [ ! -s "$tmp/report" ]; then
  echo "krita-timings: kritarunner wrote no report:" >&2
  tail -20 "$tmp/log" >&2
  exit 1
fi
cat "$tmp/report"
grep -q "^failed:" "$tmp/report" && exit 1 || true
