# Building for WebAssembly with Debian's emscripten, for programs that node runs from the
# command line: the module is compiled when it loads (node 18 and later fail on the default
# fetch of it), files are the machine's own, and memory grows with the picture.
#   NODE_PATH=/usr/share/nodejs cmake -S . -B build-wasm32 -DCMAKE_TOOLCHAIN_FILE=cmake/wasm32-emscripten.cmake \
#     -DMORVALEN_WITH_QT=OFF -DMORVALEN_TESTS=OFF -DMORVALEN_BENCHMARKS=OFF
# Emscripten's linker runs its optimizer under node, which finds Debian's acorn only with
# NODE_PATH=/usr/share/nodejs in the environment of the build.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-sWASM_ASYNC_COMPILATION=0 -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1")
set(CMAKE_CROSSCOMPILING_EMULATOR node)
