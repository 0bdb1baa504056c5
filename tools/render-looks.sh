#!/bin/bash
# Renders every bundled look (presets/*.preset) on the bundled samples into docs/looks/ and
# writes the gallery page docs/looks.md. Runs are seeded, so the pictures are repeatable.
#   bash tools/render-looks.sh [BUILD_DIR]      (default: build; morvalen-host must be built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
host="$build/host/morvalen-host"
[ -x "$host" ] || { echo "render-looks: $host is missing; build it first (cmake --build $build --target morvalen-host MorvalenProject)" >&2; exit 1; }
seed=7
samples=(chelsea coffee)
mkdir -p docs/looks
rm -f docs/looks/*.jpg

page=docs/looks.md
{
    echo "# Looks"
    echo
    echo "The bundled looks in [presets/](../presets), each on the two sample photos. Use one by name:"
    echo
    echo '```sh'
    echo 'morvalen-host --batch --preset impasto photo.jpg -o painted.png'
    echo 'morvalen-host --list-looks                       # the names and what each shows'
    echo 'morvalen-host --list-controls --preset impasto   # what the look sets (marked *)'
    echo '```'
    echo
    echo "A look is a preset file: change a copy, or start from one and override single settings with"
    echo "\`--set\` (\`--preset mosaic --set edRadius=20\` for larger tiles). Rendered with \`--seed $seed\` by"
    echo "\`bash tools/render-looks.sh\`."
    echo
    echo "| Look | | |"
    echo "|---|---|---|"
    echo "| original | ![chelsea](../samples/chelsea.png) | ![coffee](../samples/coffee.png) |"
} > "$page"

for preset in presets/*.preset; do
    name=$(basename "$preset" .preset)
    summary=$(grep -m1 '^#' "$preset" | sed 's/^# *//')
    row="| **$name**<br>$summary |"
    for sample in "${samples[@]}"; do
        out="docs/looks/$name-$sample.jpg"
        "$host" --batch -q --seed "$seed" --preset "$name" "samples/$sample.png" -o "$out" --quality 85
        row="$row ![$name on $sample](looks/$name-$sample.jpg) |"
    done
    echo "$row" >> "$page"
    echo "rendered $name"
done
