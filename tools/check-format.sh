#!/usr/bin/env bash
# Checks that every tracked C++ source follows .clang-format: prints each file that differs and
# exits 1. `tools/check-format.sh --fix` rewrites those files instead. CLANG_FORMAT names another
# clang-format than the one on the path; the style is tuned for version 14 (Debian 12).
set -euo pipefail
cd "$(dirname "$0")/.."

fix=false
case "${1:-}" in
  "") ;;
  --fix) fix=true ;;
  *) echo "usage: tools/check-format.sh [--fix]" >&2; exit 2 ;;
esac

format=${CLANG_FORMAT:-clang-format}
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi
version=$("$format" --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
[ "$version" = 14 ] || echo "check-format: warning: $format is version ${version:-unknown}, the style is tuned for 14" >&2

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' '*.c')
# A style this clang-format cannot read would make every file differ: say so once instead.
"$format" --dump-config "${files[0]}" >/dev/null
differ=()
for file in "${files[@]}"; do
  "$format" --dry-run --Werror "$file" 2>/dev/null || differ+=("$file")
done
if [ ${#differ[@]} -eq 0 ]; then
  echo "check-format: ${#files[@]} files follow .clang-format"
  exit 0
fi
printf '%s\n' "${differ[@]}"
if $fix; then
  "$format" -i "${differ[@]}"
  echo "check-format: rewrote ${#differ[@]} files" >&2
  exit 0
fi
echo "check-format: ${#differ[@]} of ${#files[@]} files differ from .clang-format; tools/check-format.sh --fix rewrites them" >&2
exit 1
