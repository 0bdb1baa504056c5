#!/usr/bin/env bash
# The page that paints in a browser (web/).
#   tools/web.sh build          build it with Debian's emscripten into build-web/web/site/
#   tools/web.sh serve [PORT]   build it, then serve that folder on http://localhost:PORT/ (8000)
#   tools/web.sh test           build it and the host, then check it in headless chromium
#                               (web/test/browser-test.mjs): same pixels as morvalen-host --batch,
#                               Cancel, and a file that is not a picture
# Any static file server does: the page needs no particular headers, and nothing at run time
# from the network.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
command=${1:-build}

build() {
  bash tools/setup.sh emscripten
  # Emscripten's linker runs its optimizer under node, which finds Debian's acorn only so.
  export NODE_PATH=/usr/share/nodejs
  cmake -S . -B build-web -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/wasm32-browser.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMORVALEN_WERROR=ON -DMORVALEN_WITH_QT=OFF -DMORVALEN_TESTS=OFF \
    -DMORVALEN_BENCHMARKS=OFF -DMORVALEN_GEGL=OFF >/dev/null
  cmake --build build-web --target morvalen-web
}

case $command in
  build) build ;;
  serve)
    build
    port=${2:-8000}
    echo "web: serving build-web/web/site on http://localhost:$port/ (Ctrl+C stops)" >&2
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/web/site
    ;;
  test)
    build
    bash tools/setup.sh chromium
    # The host that the downloaded pictures are compared with.
    cmake --preset default >/dev/null
    cmake --build --preset default --target morvalen-host MorvalenProject
    QT_QPA_PLATFORM=offscreen node web/test/browser-test.mjs --site build-web/web/site --host build/host/morvalen-host \
      --module build/MorvalenProject.ppi
    ;;
  *)
    echo "usage: tools/web.sh build | serve [PORT] | test" >&2
    exit 2
    ;;
esac
