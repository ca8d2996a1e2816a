# The 32-bit Windows build: mingw-w64's i686 compilers, a static runtime, and
# Wine to run what it builds (tests, and the command-line tool in the
# comparisons).
#
# The win32-threads variant of the compilers: the posix one links
# winpthreads, which imports GetTickCount64 and so cannot start on Windows
# XP. The programs use one thread; what reads ahead on a second thread
# where the library has std::thread does without it here.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Any Pentium 4 or later: SSE2 for the fast CSV scan and SSE arithmetic
# instead of the x87 unit (so float results round as on the 64-bit Linux
# build). The 32-bit Windows ABI keeps the stack 4-byte aligned, while GCC
# assumes 16 by default; a function called by the system (a window
# procedure, a thread) would then fault on an aligned SSE spill. Telling GCC
# the truth makes it realign where it needs to.
#
# The system headers declare what Windows XP (5.1) has and nothing newer,
# so that a call Windows XP SP3 lacks does not compile; one the programs
# look up at run time where it is there is declared where it is used.
set(QUORBEL_WIN32_FLAGS "-msse2 -mfpmath=sse -mincoming-stack-boundary=2 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501")
set(CMAKE_C_FLAGS_INIT "${QUORBEL_WIN32_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${QUORBEL_WIN32_FLAGS}")
# libgcc and libstdc++ linked in: the programs need no DLL of
# the compiler's beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# zlib too: libz.a rather than the import library of a zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# Programs built here run under Wine, each build folder with a Wine prefix
# of its own (see wine-run.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wine")
