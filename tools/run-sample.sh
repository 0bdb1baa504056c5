#!/usr/bin/env bash
# Sets everything up, builds, and applies the effect with the panel's defaults to the bundled
# sample picture.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
echo "Built the engine library, the tests and the benchmarks in build/." >&2
