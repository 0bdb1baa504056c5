# Cross-building for 64-bit Arm Linux with Debian's g++-aarch64-linux-gnu. Programs are linked
# statically and run through qemu-user (qemu-aarch64), ctest's tests included:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DMORVALEN_WITH_QT=OFF
# Libraries for aarch64 that Debian does not install beside the compiler (GoogleTest, libpng)
# are given by path: GTest_DIR, PNG_LIBRARY and the like (tools/cross-check.sh does so).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC notes where passing a pair of floating-point values differs from GCC before 10.1; nothing
# here mixes objects of such compilers.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
