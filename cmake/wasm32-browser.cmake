# Building for WebAssembly in a browser with Debian's emscripten: the page of web/. Unlike
# wasm32-emscripten.cmake (programs that node runs with the machine's files), nothing here is for
# node: web/CMakeLists.txt gives the page its own link options.
#   NODE_PATH=/usr/share/nodejs cmake -S . -B build-web -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-browser.cmake \
#     -DMORVALEN_WITH_QT=OFF -DMORVALEN_TESTS=OFF -DMORVALEN_BENCHMARKS=OFF
# (tools/web.sh build does this.) Emscripten's linker runs its optimizer under node, which finds
# Debian's acorn only with NODE_PATH=/usr/share/nodejs in the environment of the build.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# web/CMakeLists.txt builds the page only for a browser.
set(MORVALEN_BROWSER ON)
