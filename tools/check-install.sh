#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and builds the example programs against that copy
# twice each, through the CMake package and through pkg-config: examples/apply-effect (the engine)
# and examples/paint-look (the effect library, which must link without Qt). Each paints a small
# generated picture with a fixed seed: each must write a picture of the input's kind and size that
# differs from the input, and both builds of a program must write the same bytes. Where the build
# has the Python module, the installed package must paint paint-look's bytes.
#
# Usage: tools/check-install.sh [BUILD_DIR [PREFIX]]    defaults: build, /tmp/morvalen-prefix
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
prefix=${2:-/tmp/morvalen-prefix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

# A 64 x 48 gradient as binary PPM and PGM, written byte by byte.
{
  printf 'P6\n64 48\n255\n'
  for ((y = 0; y < 48; y++)); do
    for ((x = 0; x < 64; x++)); do
      printf -v r '\\%03o' $((x * 4)); printf -v g '\\%03o' $((y * 5)); printf -v b '\\%03o' $(((x * 3 + y * 2) % 256))
      printf "$r$g$b"
    done
  done
} >"$work/colour.ppm"
{
  printf 'P5\n64 48\n255\n'
  for ((y = 0; y < 48; y++)); do
    for ((x = 0; x < 64; x++)); do printf -v v '\\%03o' $(((x * 3 + y * 2) % 256)); printf "$v"; done
  done
} >"$work/grey.pgm"

cmake -S examples/apply-effect -B "$work/with-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$work/with-cmake" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -Wall -Wextra -Werror examples/apply-effect/*.cpp $(pkg-config --cflags --libs morvalen-engine) \
  -o "$work/with-pkg-config"

for picture in colour.ppm grey.pgm; do
  for program in with-cmake/apply-effect with-pkg-config; do
    out="$work/$(basename "$program")-$picture"
    "$work/$program" --seed 7 --iterations 40 --spacing 6 "$work/$picture" "$out"
    if [ "$(head -c 13 "$out" | od -c)" != "$(head -c 13 "$work/$picture" | od -c)" ] ||
      [ "$(wc -c <"$out")" != "$(wc -c <"$work/$picture")" ]; then
      echo "check-install: $program wrote no $picture of the input's kind and size" >&2; exit 1
    fi
    if cmp -s "$out" "$work/$picture"; then
      echo "check-install: $program left $picture as it was" >&2; exit 1
    fi
  done
  cmp "$work/apply-effect-$picture" "$work/with-pkg-config-$picture"
done

cmake -S examples/paint-look -B "$work/look-cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$work/look-cmake" >/dev/null
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -Wall -Wextra -Werror -Iexamples/apply-effect examples/paint-look/PaintLook.cpp \
  examples/apply-effect/PortableMap.cpp $(pkg-config --cflags --libs morvalen-effect) -o "$work/look-pkg-config"
for program in look-cmake/paint-look look-pkg-config; do
  if ldd "$work/$program" | grep -q 'libQt'; then
    echo "check-install: $program links Qt" >&2; exit 1
  fi
  "$work/$program" --look mosaic --set "edItera=20 chkInactiveColor=1" --seed 7 "$work/colour.ppm" "$work/$(basename "$program").ppm" 2>/dev/null
  if [ "$(wc -c <"$work/$(basename "$program").ppm")" != "$(wc -c <"$work/colour.ppm")" ] ||
    cmp -s "$work/$(basename "$program").ppm" "$work/colour.ppm"; then
    echo "check-install: $program painted no picture of the input's size" >&2; exit 1
  fi
done
cmp "$work/paint-look.ppm" "$work/look-pkg-config.ppm"

# The Python package, where the build has it: imported from the prefix, it paints what paint-look paints.
if [ -d "$build/python/morvalen" ]; then
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  site=$(find "$prefix" -path '*/morvalen/__init__.py' -printf '%h\n' | head -1)
  if [ -z "$site" ] || [ ! -f "$site/__init__.pyi" ] || [ ! -f "$site/py.typed" ]; then
    echo "check-install: the Python package morvalen is not installed whole under $prefix" >&2; exit 1
  fi
  PYTHONPATH=$(dirname "$site") "$python" - "$work/colour.ppm" "$work/paint-look.ppm" "$prefix" <<'PYTHON'
import sys
import numpy as np
import morvalen
def read(path):
    data = open(path, "rb").read()
    width, height = map(int, data.split(b"\n")[1].split())
    return np.frombuffer(data[-3 * width * height:], np.uint8).reshape(height, width, 3)
assert morvalen.__file__.startswith(sys.argv[3]), morvalen.__file__
painted = morvalen.paint(read(sys.argv[1]), "mosaic", "edItera=20 chkInactiveColor=1", 7)
assert np.array_equal(painted, read(sys.argv[2])), "the Python package paints other pixels than paint-look"
PYTHON
fi
echo "check-install: the installed engine and effect library build and run examples/apply-effect and examples/paint-look (CMake package, pkg-config; no Qt); the Python package paints as paint-look does" >&2
