#!/usr/bin/env bash
# Times the headless main job on the 12-megapixel benchmark picture and splits it into decoding,
# the host's own work (working images, copies, serving requests), the module's run and encoding.
# Usage: bench/host/host-timings.sh [BUILD_DIR] [RUNS]    (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
[ -f bench-pictures/photo_12mp.png ] || bash tools/make-large.sh bench-pictures >/dev/null
cmake --build "$build" --target MorvalenProject morvalen-host >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for _ in $(seq "$runs"); do
  "$build/host/morvalen-host" --batch bench-pictures/photo_12mp.png -o "$tmp/out.png" --seed 1 --timings --quiet
done
