#!/usr/bin/env bash
# The gegl program with morvalen:paint against morvalen-host --batch on the same picture, settings
# and seed, side by side: runs alternate, and the best wall time of each is the figure to quote on
# a shared machine. A third column times the gegl program with gegl:nop in place of the operation:
# GEGL's own start, loading and saving, which the operation cannot change; the operation's share is
# the difference. Both results are compared pixel for pixel.
# Usage: bench/gegl/gegl-timings.sh [BUILD_DIR] [RUNS] [INPUT] [OUTPUT_SUFFIX]
#   defaults: build, 3, bench-pictures/photo_12mp.png (tools/make-large.sh makes it), png
#   OUTPUT_SUFFIX: png, ppm or tif, what both programs write.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
input=${3:-bench-pictures/photo_12mp.png}
suffix=${4:-png}
[ -f "$input" ] || bash tools/make-large.sh bench-pictures >/dev/null
cmake --build "$build" --target morvalen-paint MorvalenProject morvalen-host >/dev/null
export GEGL_PATH="$build/gegl:$(pkg-config --variable=pluginsdir gegl-0.4)"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Prints the wall time of one run of the command.
wall() {
  /usr/bin/time -f "%e" -o "$tmp/time" "$@" >/dev/null 2>"$tmp/log" || { cat "$tmp/log" >&2; exit 1; }
  cat "$tmp/time"
}
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

gegl_best="" host_best="" nop_best=""
for _ in $(seq "$runs"); do
  gegl_best=$(best "$(wall gegl -i "$input" -o "$tmp/gegl.$suffix" -- morvalen:paint seed=1)" "$gegl_best")
  host_best=$(best "$(wall "$build/host/morvalen-host" --batch "$input" -o "$tmp/host.$suffix" --contours --seed 1 \
    --quiet --overwrite)" "$host_best")
  nop_best=$(best "$(wall gegl -i "$input" -o "$tmp/nop.$suffix" -- gegl:nop)" "$nop_best")
done
awk -v g="$gegl_best" -v h="$host_best" -v n="$nop_best" 'BEGIN {
  printf "gegl with morvalen:paint %.2f s, morvalen-host --batch %.2f s: ratio %.2f\n", g, h, g / h
  printf "gegl with gegl:nop %.2f s (start, load, save): the operation %.2f s\n", n, g - n }'
# GEGL writes 16 bits a channel; compare what both decode to.
if [ "$(convert "$tmp/gegl.$suffix" -depth 8 rgb:- | md5sum)" = "$(convert "$tmp/host.$suffix" -depth 8 rgb:- | md5sum)" ]; then
  echo "the pictures are the same"
else
  echo "the pictures differ" >&2
  exit 1
fi
