#!/usr/bin/env bash
# Sets everything up, builds and runs all tests, the GIMP plug-in's in a headless GIMP, the GEGL
# operation's through the gegl program and the Krita plug-in's in a headless Krita among them.
# `tools/test.sh asan` does the same in the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash tools/setup.sh gimp libgimp2.0-dev gegl libgegl-dev krita python3-pyqt5
# The Python module for Debian's python3, which has the packages above and is the one Krita embeds
# (a python3 found first on the path may have neither).
cmake --preset "$preset" -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build --preset "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j"$(nproc)"
