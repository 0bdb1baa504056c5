#!/usr/bin/env bash
# Checks that the layers' include rules hold: every arrow of the include graph
# (tools/include-graph.sh) between the product's folders must be one the table below allows, and
# the layers without Qt include no Qt header. Prints each arrow against the rules and exits 1.
# The table must run one way (no circle). The tests, benchmarks, fuzz targets, tools and examples
# may use any layer and are not checked.
#
# Usage: tools/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Which folders each folder may include from. "protocol", "engine" and "effect" are the public
# headers of include/morvalen/ with their libraries (the engine is automata/ and imaging/).
declare -A may=(
  [engine]="protocol"
  [effect]="engine protocol"
  [controls]=""
  [panel]="controls effect engine protocol"
  [plugin]="panel protocol"
  [hostkit]="effect engine protocol"
  [host/files]=""
  [host/pictures]="host/files"
  [host/growth]="host/pictures host/files hostkit effect engine protocol"
  [host/editor]="host/growth host/pictures host/files hostkit effect engine protocol"
  [host/batch]="host/growth host/pictures host/files hostkit effect engine protocol"
  [host]="host/editor host/batch host/growth host/pictures host/files hostkit effect engine protocol"
  [gimp/procedure]="effect engine protocol"
  [gimp/session]="gimp/procedure hostkit effect engine protocol"
  [gimp]="gimp/session gimp/procedure hostkit effect engine protocol"
  [gegl]="effect engine protocol"
  [python]="effect engine protocol"
  [web/core]="effect engine protocol"
  [web/wasm]="web/core effect engine protocol"
  [support]="effect engine protocol"
)
# Folders that must not include Qt.
without_qt=(automata imaging include effect gimp/procedure gegl python web)

status=0
# The table itself runs one way: no folder reaches itself through the arrows.
loops=$(for from in "${!may[@]}"; do
  for to in ${may[$from]}; do echo "$from $to"; done
done | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
  echo "check-layers: the table of arrows has a circle:" >&2
  echo "$loops" >&2
  status=1
fi

while read -r from _ to file included; do
  if [ -z "${may[$from]+set}" ]; then
    echo "check-layers: $file: $from/ is not in the table of tools/check-layers.sh; give it its arrows there" >&2
    status=1
  elif [[ " ${may[$from]} " != *" $to "* ]]; then
    echo "check-layers: $file includes \"$included\" from $to, which $from may not use" >&2
    status=1
  fi
done < <(bash tools/include-graph.sh --files)

for folder in "${without_qt[@]}"; do
  if hits=$(git grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' -- "$folder/*.h" "$folder/*.cpp" "$folder/*.c"); then
    echo "check-layers: $folder includes Qt:" >&2
    echo "$hits" >&2
    status=1
  fi
done

[ $status = 0 ] && echo "check-layers: every include follows the arrows"
exit $status
