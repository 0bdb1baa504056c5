#!/usr/bin/env bash
# Installs the Krita plug-in Image Morvalen for the current user and turns it on: after a restart,
# Krita's Tools > Scripts > Image Morvalen... paints the active layer into a new layer.
#
# Usage: tools/install-krita-plugin.sh [--build DIR] [--no-enable] [--uninstall]
#   (default)     puts the plug-in (image_morvalen.desktop, image_morvalen/) and the Python module
#                 morvalen it paints with into ${XDG_DATA_HOME:-~/.local/share}/krita/pykrita/, and
#                 turns the plug-in on in ${XDG_CONFIG_HOME:-~/.config}/kritarc ([python] enable_image_morvalen=true)
#   --build DIR   the build tree to take the module from (default: build; built when missing). It
#                 must be built for Krita's Python, Debian's python3 (-DPython3_EXECUTABLE=/usr/bin/python3)
#   --no-enable   leaves kritarc alone and says how to turn the plug-in on
#   --uninstall   removes what an install put there and the kritarc line
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

build=$source_dir/build
enable=1
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=${2:?--build takes a folder}; shift 2 ;;
    --build=*) build=${1#*=}; shift ;;
    --no-enable) enable=0; shift ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-krita-plugin: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

pykrita="${XDG_DATA_HOME:-$HOME/.local/share}/krita/pykrita"
kritarc="${XDG_CONFIG_HOME:-$HOME/.config}/kritarc"
# Krita embeds Debian's python3; the module must import there.
krita_python=/usr/bin/python3

if [ "$uninstall" = 1 ]; then
  rm -rf "$pykrita/image_morvalen" "$pykrita/morvalen" "$pykrita/image_morvalen.desktop"
  "$krita_python" "$source_dir/krita/kritarc.py" "$kritarc" image_morvalen --off
  echo "install-krita-plugin: removed Image Morvalen from $pykrita and $kritarc"
  exit 0
fi

build=$(cd "$build" 2>/dev/null && pwd || echo "$build")
package="$build/python/morvalen"
if ! compgen -G "$package/_morvalen.*.so" >/dev/null; then
  [ -f "$build/CMakeCache.txt" ] || (cd "$source_dir" && cmake --preset default -DPython3_EXECUTABLE="$krita_python" >/dev/null)
  cmake --build "$build" --target morvalen_python
fi
if ! PYTHONPATH="$build/python" "$krita_python" -c "import morvalen" 2>/dev/null; then
  echo "install-krita-plugin: $package does not import in Krita's Python ($krita_python); configure the build" \
    "with -DPython3_EXECUTABLE=$krita_python" >&2
  exit 1
fi

# Each folder is copied whole beside its place and renamed into it, so that a failed copy leaves
# the last install as it was.
replace_folder() {
  local from=$1 to=$2
  rm -rf "$to.new" "$to.old"
  mkdir -p "$to.new"
  find "$from" -maxdepth 1 -type f \( -name '*.py' -o -name '*.pyi' -o -name '*.so' -o -name '*.html' \
    -o -name py.typed \) -exec install -m 644 -t "$to.new" {} +
  [ ! -e "$to" ] || mv "$to" "$to.old"
  mv "$to.new" "$to"
  rm -rf "$to.old"
}
mkdir -p "$pykrita"
replace_folder "$package" "$pykrita/morvalen"
replace_folder "$source_dir/krita/image_morvalen" "$pykrita/image_morvalen"
install -m 644 "$source_dir/krita/image_morvalen.desktop" "$pykrita/.image_morvalen.desktop.new"
mv -f "$pykrita/.image_morvalen.desktop.new" "$pykrita/image_morvalen.desktop"
echo "install-krita-plugin: installed Image Morvalen into $pykrita"

if [ "$enable" = 1 ]; then
  "$krita_python" "$source_dir/krita/kritarc.py" "$kritarc" image_morvalen
  echo "install-krita-plugin: turned it on in $kritarc; (re)start Krita and choose Tools > Scripts > Image Morvalen..."
  pgrep -x krita >/dev/null && echo "install-krita-plugin: Krita is running: quit it and start it again" || true
else
  echo "install-krita-plugin: to turn it on, check Image Morvalen in Krita's Settings > Configure Krita... >" \
    "Python Plugin Manager and restart Krita"
fi
