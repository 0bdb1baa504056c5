#!/usr/bin/env bash
# Sets everything up, builds and runs all tests, the GIMP plug-in's in a headless GIMP and the
# GEGL operation's through the gegl program among them.
# `tools/test.sh asan` does the same in the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash tools/setup.sh gimp libgimp2.0-dev gegl libgegl-dev
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j"$(nproc)"
