#!/usr/bin/env bash
# The same pixels on every processor. Builds the engine and the example program
# examples/apply-effect for x86-64, x86-64-v3 (AVX2 and FMA), aarch64, i686 and wasm32; runs the
# engine's tests where they run (aarch64 under qemu-user, i686 and x86-64-v3 on this machine);
# then paints a table of small runs (every growth rule with every seeding style, the branching
# modes, the colour modes and the intensity slope spread over them, and the rules that work in
# floating point with their own settings) with every build of the example, and requires the same
# bytes from all of them.
#
# Usage: tools/cross-check.sh [--jobs N] [TARGET...]    targets: x86-64 x86-64-v3 aarch64 i686 wasm32
#   (default: all five; the first one given is the reference of the comparison).
#   Builds go to build-cross/TARGET/, the comparison's pictures to build-cross/runs/TARGET/, and
#   libpng and zlib for aarch64 and i686 (Debian's arm64 and i386 packages, fetched with apt-get
#   into build-cross/sysroot-ARCH without adding architectures to dpkg) are kept for the next time.
#   The table of runs is build-cross/runs/table.txt: a name, the picture, the example's options.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-cross
jobs=$(nproc)
if [ "${1:-}" = "--jobs" ]; then
  jobs=$2
  shift 2
fi
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86-64 x86-64-v3 aarch64 i686 wasm32)
for t in "${targets[@]}"; do
  case $t in x86-64 | x86-64-v3 | aarch64 | i686 | wasm32) ;; *) echo "cross-check: unknown target $t" >&2; exit 2 ;; esac
done

bash tools/setup.sh g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user emscripten
# Emscripten's linker runs its optimizer under node, which finds Debian's acorn only so.
export NODE_PATH=/usr/share/nodejs
mkdir -p "$out"

timings=()
step() { # NAME COMMAND...: runs the command and notes its time
  local name=$1 start=$SECONDS
  shift
  echo "cross-check: $name" >&2
  "$@"
  timings+=("$(printf '  %-44s %4d s' "$name" $((SECONDS - start)))")
}

debian_arch() { case $1 in aarch64) echo arm64 ;; i686) echo i386 ;; esac; }
multiarch() { case $1 in aarch64) echo aarch64-linux-gnu ;; i686) echo i386-linux-gnu ;; esac; }

# libpng and zlib (static libraries and headers) of Debian's packages for the given architectures.
fetch_sysroots() {
  local arches=() arch
  for arch in "$@"; do [ -f "$out/sysroot-$arch/.complete" ] || arches+=("$arch"); done
  [ ${#arches[@]} -gt 0 ] || return 0
  local apt=(apt-get -qq -o APT::Architectures::=amd64 -o Dir::State::Lists="$out/apt/lists"
    -o Dir::Cache="$out/apt/cache" -o APT::Sandbox::User=root)
  for arch in "${arches[@]}"; do apt+=(-o APT::Architectures::="$arch"); done
  mkdir -p "$out/apt/lists/partial" "$out/apt/cache/archives/partial"
  "${apt[@]}" update
  for arch in "${arches[@]}"; do
    local dir=$out/sysroot-$arch
    rm -rf "$dir" && mkdir -p "$dir/debs"
    (cd "$dir/debs" && "${apt[@]}" download "libpng-dev:$arch" "zlib1g-dev:$arch")
    for deb in "$dir"/debs/*.deb; do dpkg-deb -x "$deb" "$dir"; done
    touch "$dir/.complete"
  done
}

# The CMake arguments that choose the compiler for TARGET and its flags, into the array
# `cmake_target`.
choose_target() { # TARGET
  cmake_target=()
  case $1 in
    x86-64-v3) cmake_target=(-DCMAKE_CXX_FLAGS=-march=x86-64-v3) ;;
    aarch64 | i686) cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/$1-linux-gnu.cmake") ;;
    wasm32) cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/wasm32-emscripten.cmake") ;;
  esac
}

# What runs a program built for TARGET here.
runner() {
  case $1 in
    aarch64) echo qemu-aarch64 ;;
    wasm32) echo node ;;
    x86-64-v3) /lib64/ld-linux-x86-64.so.2 --help 2>/dev/null | grep -q 'x86-64-v3 (supported' || echo "qemu-x86_64 -cpu max" ;;
  esac
}

# GoogleTest for a cross target, from Debian's sources in /usr/src/googletest.
build_googletest() { # TARGET
  local dir=$out/$1
  choose_target "$1"
  cmake -S /usr/src/googletest -B "$dir/googletest" -G Ninja "${cmake_target[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/deps" >/dev/null
  cmake --build "$dir/googletest" >/dev/null
  cmake --install "$dir/googletest" >/dev/null
}

# The engine (its tests when WITH_TESTS is ON), installed into build-cross/TARGET/prefix.
build_engine() { # TARGET WITH_TESTS
  local dir=$out/$1 extra=()
  if [ "$2" = ON ]; then
    case $1 in
      aarch64 | i686)
        local sysroot lib
        sysroot=$out/sysroot-$(debian_arch "$1")
        lib=$sysroot/usr/lib/$(multiarch "$1")
        extra+=(-DGTest_DIR="$dir/deps/lib/cmake/GTest" -DPNG_LIBRARY="$lib/libpng16.a"
          -DPNG_PNG_INCLUDE_DIR="$sysroot/usr/include" -DZLIB_LIBRARY="$lib/libz.a"
          -DZLIB_INCLUDE_DIR="$sysroot/usr/include")
        ;;
      x86-64-v3)
        # Listed when ctest runs, not after the build: this machine may not run x86-64-v3 code.
        extra+=(-DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST)
        ;;
    esac
  fi
  choose_target "$1"
  cmake -S . -B "$dir/engine" -G Ninja "${cmake_target[@]}" -DCMAKE_BUILD_TYPE=Release -DMORVALEN_WERROR=ON \
    -DMORVALEN_WITH_QT=OFF -DMORVALEN_GEGL=OFF -DMORVALEN_BENCHMARKS=OFF -DMORVALEN_TESTS="$2" -DCMAKE_INSTALL_PREFIX="$dir/prefix" \
    "${extra[@]}" >/dev/null
  cmake --build "$dir/engine"
  cmake --install "$dir/engine" >/dev/null
}

# The example program against the installed engine, as a user of the library builds it.
build_example() { # TARGET
  local dir=$out/$1 config
  config=$(find "$dir/prefix" -name ImageMorvalenConfig.cmake -print -quit)
  choose_target "$1"
  cmake -S examples/apply-effect -B "$dir/example" -G Ninja "${cmake_target[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DImageMorvalen_DIR="$(dirname "$config")" >/dev/null
  cmake --build "$dir/example" >/dev/null
}

run_engine_tests() { # TARGET
  local dir=$out/$1 run
  run=$(runner "$1")
  if [ "$1" = x86-64-v3 ] && [ -n "$run" ]; then
    echo "cross-check: this processor does not run x86-64-v3 code; the tests run under $run" >&2
    for t in "$dir"/engine/tests/*/*_tests; do $run "$t" --gtest_brief=1; done
    return
  fi
  ctest --test-dir "$dir/engine" -j"$jobs" --output-on-failure | tail -n 3
}

# One run a line: name, picture, options. Every rule with every seeding style (27 x 9), with the
# seed, spacing, branching, colour mode and slope changing from run to run; then 60 runs of the
# rules that compute in floating point: moment strokes (dense seeds and a narrow colour tolerance
# make many thin strokes, whose shape is where rounding shows first) and attract and repel.
write_table() {
  local pictures=(support/pictures/chelsea-face.ppm support/pictures/coffee-cup.ppm
    support/pictures/chelsea-fur.pgm support/pictures/coffee-edge.ppm)
  local kernels=(1,1,1,1,1,1,1,1,1,9,0 0,-1,0,-1,5,-1,0,-1,0,1,0 1,2,1,2,4,2,1,2,1,16,0.5
    -1,-1,-1,-1,8,-1,-1,-1,-1,3,128 1,0,0,0,1,0,0,0,1,3,0.25)
  local slopes=(0.5,-0.5 0.33,-0.1 1.7,0.25 -0.3,0.7)
  local i=0 style rule args
  for style in 0 1 2 3 4 5 6 7 8; do
    for rule in $(seq 1 27); do
      args="--seed $i --style $style --rule $rule --spacing $((3 + i % 6)) --branching $((i * 37 % 101))"
      args+=" --branches $((i % 9)) --branch-mode $((i % 4))"
      case $((i % 3)) in
        1) args+=" --blend $((i * 13 % 101))" ;;
        2) args+=" --filter ${kernels[i % ${#kernels[@]}]}" ;;
      esac
      ((i % 4 != 0)) || args+=" --slope ${slopes[i / 4 % ${#slopes[@]}]}"
      echo "run$i ${pictures[i % ${#pictures[@]}]} $args"
      i=$((i + 1))
    done
  done
  for k in $(seq 0 35); do
    args="--seed $i --style $((k % 9)) --rule 24 --spacing $((2 + k % 2)) --tolerance $((1 + k % 6))"
    args+=" --moment-window $((8 + k % 9)) --branches $((k % 3))"
    ((k % 4 != 3)) || args+=" --stroke-width $((1 + k % 20))"
    ((k % 5 != 2)) || args+=" --moment-blur $((3 + k % 7))"
    echo "run$i ${pictures[k % 2]} $args"
    i=$((i + 1))
  done
  for k in $(seq 0 23); do
    args="--seed $i --style $((k % 9)) --rule $((25 + k % 2)) --spacing $((3 + k % 7))"
    args+=" --attract-window $((2 + k * 5 % 40)) --branches $((k % 3))"
    ((k % 3 != 2)) || args+=" --blend $((k * 17 % 101))"
    echo "run$i ${pictures[k % ${#pictures[@]}]} $args"
    i=$((i + 1))
  done
}

paint_table() { # TARGET
  local dir=$out/runs/$1 program=$out/$1/example/apply-effect run
  [ "$1" != wasm32 ] || program+=.js
  run=$(runner "$1")
  rm -rf "$dir" && mkdir -p "$dir"
  sed -E "s|^([^ ]+) ([^ ]+) (.*)$|$run $program \\3 $root/\\2 $dir/\\1.pnm|" "$out/runs/table.txt" |
    xargs -d '\n' -n 1 -P "$jobs" sh -c
}

compare_with() { # REFERENCE TARGET: counts the runs whose pictures are the same bytes
  local name same=0 differ=() bytes=0
  while read -r name _; do
    if cmp -s "$out/runs/$1/$name.pnm" "$out/runs/$2/$name.pnm"; then
      same=$((same + 1))
      bytes=$((bytes + $(wc -c <"$out/runs/$2/$name.pnm")))
    else
      differ+=("$name")
    fi
  done <"$out/runs/table.txt"
  echo "  $2: $same identical ($bytes bytes)${differ:+, differing: ${differ[*]}}"
  [ ${#differ[@]} -eq 0 ]
}

needs_sysroot=()
for t in "${targets[@]}"; do
  case $t in aarch64 | i686) needs_sysroot+=("$(debian_arch "$t")") ;; esac
done
[ ${#needs_sysroot[@]} -eq 0 ] || step "libpng and zlib for ${needs_sysroot[*]}" fetch_sysroots "${needs_sysroot[@]}"

for t in "${targets[@]}"; do
  case $t in
    aarch64 | i686)
      step "$t: GoogleTest" build_googletest "$t"
      step "$t: engine and its tests" build_engine "$t" ON
      step "$t: engine tests" run_engine_tests "$t"
      ;;
    x86-64-v3)
      step "$t: engine and its tests" build_engine "$t" ON
      step "$t: engine tests (replay included)" run_engine_tests "$t"
      ;;
    *) step "$t: engine" build_engine "$t" OFF ;;
  esac
  step "$t: example program" build_example "$t"
done

mkdir -p "$out/runs"
write_table >"$out/runs/table.txt"
runs=$(wc -l <"$out/runs/table.txt")
for t in "${targets[@]}"; do step "$t: $runs runs of the example" paint_table "$t"; done

echo "cross-check: step times" >&2
printf '%s\n' "${timings[@]}" >&2
echo "cross-check: $runs runs, compared with ${targets[0]}:" >&2
status=0
for t in "${targets[@]:1}"; do compare_with "${targets[0]}" "$t" >&2 || status=1; done
if [ $status -ne 0 ]; then
  echo "cross-check: the targets paint different pictures" >&2
  exit 1
fi
echo "cross-check: every target paints the same bytes in all $runs runs" >&2
