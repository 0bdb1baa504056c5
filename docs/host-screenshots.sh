#!/usr/bin/env bash
# Takes the host's screenshots for the docs under Xvfb: the sample picture before and after the
# effect with the panel's defaults (docs/host-before-after.png), and the editor showing the result
# with the module's tool window open over it (docs/host-window.png).
# Needs xvfb, openbox (window frames) and imagemagick. Usage: docs/host-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
host="$build/host/morvalen-host"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$host" --batch samples/chelsea.png -o "$tmp/chelsea-painted.png" --seed 2 --quiet
convert samples/chelsea.png \( -size 12x300 xc:white \) "$tmp/chelsea-painted.png" +append docs/host-before-after.png

xvfb-run -a -s "-screen 0 1280x860x24" bash -c '
  openbox & wm=$!
  sleep 1
  "$0" "$2" --effect & app=$!
  sleep 5
  import -window root "$1"
  kill $app $wm' "$host" "$tmp/screen.png" "$tmp/chelsea-painted.png"
# The editor and the tool window on a plain desktop colour, without the empty rest of the screen.
convert "$tmp/screen.png" -fill '#4c566a' -draw 'color 1279,859 floodfill' -trim +repage docs/host-window.png
ls -l docs/host-window.png docs/host-before-after.png
