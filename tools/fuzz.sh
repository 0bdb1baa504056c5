#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, `tools/fuzz.sh [seconds]` (60 by default), starting from its
# seed corpus in fuzz/corpus/<target>/. Fails on the first crash, sanitizer report or timeout; the
# input that caused it is kept in build-fuzz/artifacts/. New inputs go to build-fuzz/corpus/, not
# into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash tools/setup.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p build-fuzz/artifacts
# The picture decoders are Qt's and carry no coverage feedback: keep the seed files to mutate.
declare -A options=([fuzz_engine]="" [fuzz_settings]="-max_len=4096" [fuzz_gimp_procedure]="-max_len=4096" [fuzz_web_png]="-max_len=65536" [fuzz_module]="" [fuzz_picture_file]="-keep_seed=1 -max_len=65536")
for target in fuzz_engine fuzz_settings fuzz_gimp_procedure fuzz_web_png fuzz_module fuzz_picture_file; do
  mkdir -p "build-fuzz/corpus/$target"
  echo "fuzz: $target for ${seconds} s" >&2
  # shellcheck disable=SC2086
  nice build-fuzz/fuzz/$target -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
    ${options[$target]} -artifact_prefix="build-fuzz/artifacts/$target-" "build-fuzz/corpus/$target" "fuzz/corpus/$target"
done
echo "fuzz: no crash" >&2
