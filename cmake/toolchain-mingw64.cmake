# The door for 64-bit Windows (Windows 10 and later), built with Debian's mingw-w64 cross compiler
# of the POSIX thread model (g++-mingw-w64-x86-64-posix, whose C++ runtime has std::thread and
# std::mutex). Programs the build runs (the test list, the tests) run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program is linked statically, the C and C++ runtimes and the threads library included, so
# that cordavel.exe needs no DLL beside it but the system's own (KERNEL32, WS2_32, msvcrt).
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CORDAVEL_STATIC_PIE OFF)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
