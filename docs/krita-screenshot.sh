#!/usr/bin/env bash
# Takes the screenshot of the Krita plug-in for the README (docs/krita-dialog.png): Krita under Xvfb
# with a window manager (openbox), the sample photo (enlarged, so that it fills the canvas) painted
# once with the impasto look into a layer of its own, and the plug-in's dialog open over it. Krita runs with a home of its own, into
# which tools/install-krita-plugin.sh installs the plug-in; its first start takes a while.
# Needs krita, xvfb, openbox, xdotool and imagemagick.
# Usage: docs/krita-screenshot.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/home"
HOME=$tmp/home bash tools/install-krita-plugin.sh --build "$build" >/dev/null
# At the screen's 96 dots an inch, so that Krita's 100 % zoom shows it pixel for pixel.
convert samples/chelsea.png -filter Lanczos -resize 200% -units PixelsPerInch -density 96 "$tmp/chelsea.png"

HOME=$tmp/home xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
  tmp=$0
  openbox & wm=$!
  krita --nosplash & app=$!
  main_window() {                        # the largest window of Krita on the screen
    for id in $(xdotool search --onlyvisible --class krita); do
      eval "$(xdotool getwindowgeometry --shell "$id")"
      echo "$((WIDTH * HEIGHT)) $id"
    done | sort -n | tail -1 | cut -d" " -f2
  }
  for i in $(seq 180); do [ -n "$(main_window)" ] && break; sleep 1; done
  sleep 5
  xdotool windowmove "$(main_window)" 0 0 windowsize "$(main_window)" 1600 975
  sleep 2
  krita --nosplash "$tmp/chelsea.png"    # into the running Krita
  sleep 6
  xdotool windowactivate --sync "$(main_window)" key ctrl+0    # 100 %: the whole picture
  sleep 2
  open_dialog() {                        # Tools > Scripts > Image Morvalen..., where Krita puts them
    xdotool mousemove --window "$(main_window)" 357 10 click 1; sleep 1
    xdotool mousemove --window "$(main_window)" 387 34; sleep 1
    xdotool mousemove --window "$(main_window)" 450 34; sleep 1
    xdotool mousemove --window "$(main_window)" 548 34 click 1; sleep 4
  }
  open_dialog
  xdotool type "imp"; sleep 1            # the look, from the list that has the focus
  xdotool key Return; sleep 8            # OK: the new layer
  open_dialog
  xdotool windowmove "$(xdotool search --onlyvisible --name "^Image Morvalen" | head -1)" 764 90   # beside the cat, the layers in sight
  sleep 1
  import -window root "$tmp/shot.png"
  kill $app $wm
  wait $app || true
' "$tmp"
convert "$tmp/shot.png" -strip docs/krita-dialog.png
echo "krita-screenshot: wrote docs/krita-dialog.png"
