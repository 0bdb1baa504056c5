#!/usr/bin/env bash
# Times the headless main job and splits it into decoding, the host's own work (working images,
# copies, serving requests), the module's run and encoding (--timings), and measures the whole
# process: wall time, CPU time (user + system, all threads) and peak memory. The best wall time of
# the runs is the figure to quote on a shared machine. The result is kept as
# bench-pictures/painted_<size>.png for the host benchmark's encoding of a painted picture.
# Usage: bench/host/host-timings.sh [BUILD_DIR] [RUNS] [12mp|100mp]    (defaults: build, 3, 12mp)
#   100mp: a 10000 x 10000 PPM input (tools/make-large.sh bench-pictures 100mp makes it).
#   COMPARE=1 also times ImageMagick's "-paint 4" on the same picture in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
size=${3:-12mp}
case "$size" in
  12mp) input=bench-pictures/photo_12mp.png ;;
  100mp) input=bench-pictures/photo_100mp.ppm ;;
  *) echo "size: 12mp or 100mp" >&2; exit 2 ;;
esac
[ -f "$input" ] || bash tools/make-large.sh bench-pictures "$size" >/dev/null
cmake --build "$build" --target MorvalenProject morvalen-host >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
best=""
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%e %U %S %M" -o "$tmp/time" \
    "$build/host/morvalen-host" --batch "$input" -o "$tmp/out.png" --seed 1 --timings --quiet --overwrite 2> "$tmp/log"
  cat "$tmp/log"
  read -r wall user system peak < "$tmp/time"
  pixels=$(sed -n 's/.*(\([0-9]*\) x \([0-9]*\)).*/\1 \2/p' "$tmp/log" | awk '{print $1 * $2}')
  awk -v w="$wall" -v u="$user" -v s="$system" -v k="$peak" -v p="$pixels" \
    'BEGIN { printf "process: wall %.2f s, cpu %.2f s, peak %d MB (%.1f bytes a pixel)\n", w, u + s, k / 1024, k * 1024 / p }'
  best=$(awk -v w="$wall" -v b="$best" 'BEGIN { print (b == "" || w < b) ? w : b }')
done
echo "best wall of $runs: $best s"
cp "$tmp/out.png" "bench-pictures/painted_$size.png"
if [ "${COMPARE:-0}" = 1 ]; then
  /usr/bin/time -f "%e" -o "$tmp/time" /usr/bin/convert "$input" -paint 4 "$tmp/paint.png"
  paint=$(cat "$tmp/time")
  awk -v p="$paint" -v b="$best" 'BEGIN { printf "ImageMagick -paint 4: wall %.2f s; ratio %.3f\n", p, b / p }'
fi
