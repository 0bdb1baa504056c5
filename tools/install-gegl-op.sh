#!/usr/bin/env bash
# Installs the GEGL operation morvalen:paint (morvalen-paint.so) where GEGL finds it: GIMP's
# Tools > GEGL Operation..., GIMP 3's Filters > Artistic and the `gegl` program then offer it.
#
# Usage: tools/install-gegl-op.sh [--build DIR] [--prefix DIR] [--uninstall]
#   (default)      for the current user: ${XDG_DATA_HOME:-~/.local/share}/gegl-0.4/plug-ins/
#   --prefix DIR   for everyone, or for a package: DIR/ followed by GEGL's plug-ins folder as seen
#                  from GEGL's prefix (DIR/lib/x86_64-linux-gnu/gegl-0.4 on Debian; DESTDIR, when
#                  set, goes before it)
#   --build DIR    the build tree to take the operation from (default: build; built when missing)
#   --uninstall    removes what an install put there
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

build=$source_dir/build
prefix=
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build takes a folder}; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --prefix) prefix=${2:?--prefix takes a folder}; shift 2 ;;
    --prefix=*) prefix=${1#*=}; shift ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-gegl-op: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

if ! pkg-config --exists gegl-0.4; then
  echo "install-gegl-op: GEGL 0.4 is missing (Debian: apt-get install libgegl-dev)" >&2
  exit 1
fi
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")

if [ -n "$prefix" ]; then
  gegl_prefix=$(pkg-config --variable=prefix gegl-0.4)
  plugins=$(pkg-config --variable=pluginsdir gegl-0.4)
  target="${DESTDIR:-}$prefix/${plugins#"$gegl_prefix"/}"
else
  target="${XDG_DATA_HOME:-$HOME/.local/share}/gegl-0.4/plug-ins"
fi

if [ "$uninstall" = 1 ]; then
  rm -f "$target/morvalen-paint.so"
  echo "install-gegl-op: removed $target/morvalen-paint.so"
  exit 0
fi

operation="$build/gegl/morvalen-paint.so"
if [ ! -f "$operation" ]; then
  [ -f "$build/CMakeCache.txt" ] || (cd "$source_dir" && cmake --preset default >/dev/null)
  cmake --build "$build" --target morvalen-paint
fi

mkdir -p "$target"
# A new file renamed over the old one: a GIMP that has the old one loaded keeps running.
install -m 644 "$operation" "$target/.morvalen-paint.so.new"
mv -f "$target/.morvalen-paint.so.new" "$target/morvalen-paint.so"
echo "install-gegl-op: installed $target/morvalen-paint.so; restart GIMP and look in Tools > GEGL Operation..."
