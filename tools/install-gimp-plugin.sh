#!/usr/bin/env bash
# Installs the GIMP 2.10 plug-in morvalen-gimp and the module it hosts where GIMP finds them, in
# the layout gimptool-2.0 uses: a folder of the plug-in's name holding the program, with the
# module next to it.
#
# Usage: tools/install-gimp-plugin.sh [--build DIR] [--prefix DIR] [--uninstall]
#   (default)      for the current user, into the GIMP folder GIMP made at its first start:
#                  ${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-~/.config}/GIMP/2.10}/plug-ins/morvalen-gimp/
#                  Without that folder nothing is installed: GIMP would take a folder it did not
#                  make for a finished set-up and never complete its own.
#   --prefix DIR   for everyone, or for a package: DIR/lib/gimp/2.0/plug-ins/morvalen-gimp/
#                  (DESTDIR, when set, goes before it)
#   --build DIR    the build tree to take the programs from (default: build; built when missing)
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
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-gimp-plugin: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

build=$(cd "$build" 2>/dev/null && pwd || echo "$build")

if [ -n "$prefix" ]; then
  target="${DESTDIR:-}$prefix/lib/gimp/2.0/plug-ins/morvalen-gimp"
else
  profile="${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}"
  if [ ! -d "$profile" ]; then
    if [ "$uninstall" = 1 ]; then
      echo "install-gimp-plugin: nothing to remove: there is no GIMP folder $profile"
      exit 0
    fi
    cat >&2 <<MESSAGE
install-gimp-plugin: GIMP 2.10 has not made its folder $profile yet, and this script does
not make it for GIMP: GIMP sets that folder up at its first start, and a folder it finds already
there stays without its brushes, patterns and gradients. Start GIMP 2.10 once and quit it, then
run this again; or install for every user with --prefix /usr (as root).
MESSAGE
    exit 1
  fi
  target="$profile/plug-ins/morvalen-gimp"
fi

if [ "$uninstall" = 1 ]; then
  rm -f "$target/morvalen-gimp" "$target/MorvalenProject.ppi"
  rmdir "$target" 2>/dev/null || true
  echo "install-gimp-plugin: removed $target"
  exit 0
fi

plugin="$build/gimp/morvalen-gimp"
module="$build/MorvalenProject.ppi"
if [ ! -x "$plugin" ] || [ ! -f "$module" ]; then
  if ! pkg-config --exists gimp-2.0; then
    echo "install-gimp-plugin: libgimp-2.0 is missing (Debian: apt-get install libgimp2.0-dev)" >&2
    exit 1
  fi
  [ -f "$build/CMakeCache.txt" ] || (cd "$source_dir" && cmake --preset default >/dev/null)
  cmake --build "$build" --target morvalen-gimp MorvalenProject
fi

mkdir -p "$target"
install -m 755 "$plugin" "$target/morvalen-gimp"
install -m 644 "$module" "$target/MorvalenProject.ppi"
echo "install-gimp-plugin: installed in $target; restart GIMP and look in Filters > Artistic"
