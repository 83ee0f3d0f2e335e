# The door for 64-bit ARM Linux (a Raspberry Pi 3, 4 or 5 with a 64-bit system), built with
# Debian's cross compiler (g++-aarch64-linux-gnu). Programs the build runs (the test list, the
# tests) run under qemu-aarch64-static; the .deb is for arm64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program is linked statically, so that qemu runs the tests without the target's shared
# libraries; the door plain -static, not as a static PIE, which Debian 12's qemu-aarch64 cannot
# start (the door it tests is the door it ships).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CORDAVEL_STATIC_PIE OFF)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
