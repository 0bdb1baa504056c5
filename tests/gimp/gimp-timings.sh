#!/usr/bin/env bash
# Times one non-interactive call of plug-in-morvalen in a headless GIMP on the 12-megapixel
# benchmark picture, next to morvalen-host --batch on the same picture with the same seed, and
# splits both: loading or decoding, the call (the plug-in's own split: start-up, reading the
# drawable, painting with the effect library, writing back), saving or encoding.
# Usage: tests/gimp/gimp-timings.sh [BUILD_DIR] [RUNS]    (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
picture=$PWD/bench-pictures/photo_12mp.png
[ -f "$picture" ] || bash tools/make-large.sh bench-pictures >/dev/null
cmake --build "$build" --target MorvalenProject morvalen-host morvalen-gimp >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/profile/"{gradients,brushes,patterns,palettes} "$tmp/plug-ins"
for p in script-fu file-png; do ln -s "/usr/lib/gimp/2.0/plug-ins/$p" "$tmp/plug-ins/$p"; done
GIMP2_DIRECTORY=$tmp/profile bash tools/install-gimp-plugin.sh --build "$build" >/dev/null
echo "(plug-in-path \"$tmp/plug-ins:$tmp/profile/plug-ins\")" > "$tmp/profile/gimprc"

script='(define (now) (let ((t (gettimeofday))) (+ (* 1000.0 (car t)) (/ (cadr t) 1000.0))))
(define (ms a b) (number->string (round (- b a))))
(let* ((t0 (now))
       (image (car (gimp-file-load RUN-NONINTERACTIVE "'$picture'" "photo")))
       (layer (car (gimp-image-get-active-layer image)))
       (t1 (now)))
  (plug-in-morvalen RUN-NONINTERACTIVE image layer "" 1)
  (let ((t2 (now)))
    (file-png-save2 RUN-NONINTERACTIVE image layer "'$tmp'/gimp.png" "gimp.png" 0 1 0 0 0 0 0 0 0)
    (let ((t3 (now)))
      (gimp-message (string-append "gimp timings: load " (ms t0 t1) " ms, plug-in call " (ms t1 t2) " ms, save " (ms t2 t3) " ms, total " (ms t0 t3) " ms")))))'

for _ in $(seq "$runs"); do
  "$build/host/morvalen-host" --batch "$picture" -o "$tmp/host.png" --seed 1 --contours --timings --quiet
  GIMP2_DIRECTORY=$tmp/profile MORVALEN_GIMP_TIMINGS=1 QT_QPA_PLATFORM=offscreen \
    gimp-console-2.10 -i -d -f --batch-interpreter plug-in-script-fu-eval -b "$script" -b '(gimp-quit 0)' 2>&1 |
    grep -E "timings" | sed 's/^script-fu-Warning: //'
done
if command -v convert >/dev/null; then
  host_sum=$(convert "$tmp/host.png" rgb:- | md5sum)
  gimp_sum=$(convert "$tmp/gimp.png" rgb:- | md5sum)
  [ "$host_sum" = "$gimp_sum" ] && echo "results: the same pixels" || echo "results: the pixels differ"
fi
