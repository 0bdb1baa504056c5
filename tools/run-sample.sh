#!/usr/bin/env bash
# Sets everything up, builds the module and the reference host, and applies the effect with the
# panel's defaults to the bundled sample picture samples/chelsea.png. The result is written to
# ./morvalen-sample.png (or the file given as the first argument).
set -euo pipefail
out=$(realpath -m "${1:-$(dirname "$0")/../morvalen-sample.png}")
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target MorvalenProject morvalen-host
build/host/morvalen-host --batch samples/chelsea.png -o "$out"
echo "The painted sample picture is in $out (the original is samples/chelsea.png)." >&2
