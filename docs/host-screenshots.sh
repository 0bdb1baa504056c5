#!/usr/bin/env bash
# Takes the host's screenshots for the docs under Xvfb with a window manager (openbox), so that
# they show what a user sees: the sample picture before and after the effect with the panel's
# defaults (docs/host-before-after.png); Effects > Looks open over the picture
# (docs/host-looks.png); the editor with the result and the module's tool window beside it
# (docs/host-window.png); the split comparison with the original (docs/host-compare.png); and a
# run under way with its stage, progress and Stop button (docs/host-running.png, on a
# 12-megapixel picture from tools/make-large.sh so that the run lasts long enough to be caught).
# The editor keeps its settings in a configuration folder of its own here, so every shot starts
# from the defaults.
# Needs xvfb, openbox, xdotool and imagemagick.
# Usage: docs/host-screenshots.sh [BUILD_DIR [LARGE_PICTURE]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
large=${2:-bench-pictures/photo_12mp.png}
host="$build/host/morvalen-host"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$host" --batch samples/chelsea.png -o "$tmp/chelsea-painted.png" --seed 2 --quiet
convert samples/chelsea.png \( -size 12x300 xc:white \) "$tmp/chelsea-painted.png" +append docs/host-before-after.png

cp samples/chelsea.png "$tmp/chelsea.png"
export XDG_CONFIG_HOME="$tmp/config"
xvfb-run -a -s "-screen 0 1920x1000x24" bash -c '
  host=$0 tmp=$1 large=$2
  openbox & wm=$!
  sleep 1
  "$host" "$tmp/chelsea.png" & app=$!
  sleep 3
  editor=$(xdotool search --name "chelsea.png" | head -1)
  xdotool windowactivate --sync "$editor" key alt+t
  sleep 0.5
  xdotool key l                 # Effects > Looks, its thumbnails painted as it opens
  sleep 2
  import -window root "$tmp/looks.png"
  kill $app
  wait $app || true
  "$host" "$tmp/chelsea.png" --effect & app=$!
  sleep 4
  editor=$(xdotool search --name "chelsea.png" | head -1)
  xdotool key ctrl+r            # Run, from the tool window that has the focus
  sleep 3
  import -window root "$tmp/window.png"
  xdotool windowactivate --sync "$editor" key ctrl+backslash
  sleep 1
  import -window "$editor" -frame "$tmp/compare.png"
  kill $app
  wait $app || true
  if [ -f "$large" ]; then
    "$host" "$large" --effect & app=$!
    sleep 8
    xdotool key ctrl+r
    for i in 1 2 3 4 5 6 7 8; do sleep 0.4; import -window root "$tmp/running-$i.png"; done
    sleep 4
    kill $app
  fi
  kill $wm' "$host" "$tmp" "$large"
# The editor and the tool window on a plain desktop colour, without the empty rest of the screen.
convert "$tmp/window.png" -fill '#4c566a' -draw 'color 1919,999 floodfill' -trim +repage docs/host-window.png
cp "$tmp/compare.png" docs/host-compare.png
convert "$tmp/looks.png" -fill '#4c566a' -draw 'color 1919,999 floodfill' -trim +repage docs/host-looks.png
# The run is caught at several moments; RUNNING_SHOT picks the one that shows the infection
# stage (look at them in $KEEP_SHOTS when set).
if [ -f "$tmp/running-1.png" ]; then
  [ -n "${KEEP_SHOTS:-}" ] && mkdir -p "$KEEP_SHOTS" && cp "$tmp"/running-*.png "$KEEP_SHOTS"/
  convert "$tmp/running-${RUNNING_SHOT:-3}.png" -fill '#4c566a' -draw 'color 1919,999 floodfill' -trim +repage docs/host-running.png
fi
ls -l docs/host-*.png
