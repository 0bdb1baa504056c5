#!/usr/bin/env bash
# The gegl program with morvalen:paint against morvalen-host --batch on the same picture, settings
# and seed, side by side: runs alternate, and the best of each figure is the one to quote on a
# shared machine. Besides the wall time of each whole job, the painting's own share: the
# operation's from GEGL_DEBUG_TIME (its share of the total), the host's from --timings (host and
# module: the picture handed over, the contour map and the effect). Both results are compared
# pixel for pixel.
# Usage: bench/gegl/gegl-timings.sh [BUILD_DIR] [RUNS] [INPUT] [OUTPUT_SUFFIX]
#   defaults: build, 3, bench-pictures/photo_12mp.png (tools/make-large.sh makes it), png
#   OUTPUT_SUFFIX: png or tif, what both programs write (a PPM input skips GEGL's PNG loading).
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

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

gegl_wall="" gegl_op="" host_wall="" host_effect=""
for _ in $(seq "$runs"); do
  GEGL_DEBUG_TIME=1 /usr/bin/time -f "%e" -o "$tmp/time" \
    gegl -i "$input" -o "$tmp/gegl.$suffix" -- morvalen:paint seed=1 >"$tmp/gegl.log" 2>&1 ||
    { cat "$tmp/gegl.log" >&2; exit 1; }
  gegl_wall=$(best "$(cat "$tmp/time")" "$gegl_wall")
  # "Total time: 4.3s", then the process line and the operation's line under it, in percent.
  op=$(awk '/^Total time:/ { total = $3 + 0 } /^  process / { process = $2 + 0 }
            /^    morvalen:paint / { op = $2 + 0 } END { printf "%.3f", total * process / 100 * op / 100 }' "$tmp/gegl.log")
  gegl_op=$(best "$op" "$gegl_op")

  /usr/bin/time -f "%e" -o "$tmp/time" "$build/host/morvalen-host" --batch "$input" -o "$tmp/host.$suffix" \
    --contours --seed 1 --timings --quiet --overwrite 2>"$tmp/host.log" || { cat "$tmp/host.log" >&2; exit 1; }
  host_wall=$(best "$(cat "$tmp/time")" "$host_wall")
  effect=$(sed -n 's/.* host \([0-9.]*\) ms.* module \([0-9.]*\) ms.*/\1 \2/p' "$tmp/host.log" |
    awk '{ printf "%.3f", ($1 + $2) / 1000 }')
  host_effect=$(best "$effect" "$host_effect")
done
awk -v gw="$gegl_wall" -v go="$gegl_op" -v hw="$host_wall" -v he="$host_effect" 'BEGIN {
  printf "whole job: gegl with morvalen:paint %.2f s, morvalen-host --batch %.2f s: ratio %.2f\n", gw, hw, gw / hw
  printf "painting:  the operation %.2f s, the host and module %.2f s: ratio %.2f\n", go, he, go / he
  printf "gegl besides the operation (start, loading, saving): %.2f s\n", gw - go }'
# GEGL writes 16 bits a channel; compare what both decode to.
if [ "$(convert "$tmp/gegl.$suffix" -depth 8 rgb:- | md5sum)" = "$(convert "$tmp/host.$suffix" -depth 8 rgb:- | md5sum)" ]; then
  echo "the pictures are the same"
else
  echo "the pictures differ" >&2
  exit 1
fi
