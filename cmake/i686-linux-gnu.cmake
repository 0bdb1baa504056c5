# Building for 32-bit x86 Linux with Debian's g++-i686-linux-gnu (the same GCC as g++ -m32, with
# a sysroot of its own, so it installs beside the aarch64 cross compiler, which g++-multilib
# does not). Programs are linked statically and run on an x86-64 kernel as they are. The
# top-level CMakeLists.txt adds -msse2 -mfpmath=sse for every 32-bit x86 build.
#   cmake -S . -B build-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake -DMORVALEN_WITH_QT=OFF
# Libraries for i386 that Debian does not install beside the compiler (GoogleTest, libpng) are
# given by path: GTest_DIR, PNG_LIBRARY and the like (tools/cross-check.sh does so).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/i686-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
