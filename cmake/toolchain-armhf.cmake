# The door for 32-bit ARM Linux with hardware floating point (ARMv7 and later: a Raspberry Pi 2,
# 3, 4 or 5 with a 32-bit system), built with Debian's cross compiler (g++-arm-linux-gnueabihf).
# Programs the build runs (the test list, the tests) run under qemu-arm-static; the .deb is for
# armhf.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# GCC notes that GCC 7.1 changed how some arguments are passed on ARM: everything here is built by
# the one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program is linked statically, so that qemu runs the tests without the target's shared
# libraries; the door plain -static, not as a static PIE, which Debian 12's qemu-aarch64 cannot
# start (the door it tests is the door it ships).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CORDAVEL_STATIC_PIE OFF)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
