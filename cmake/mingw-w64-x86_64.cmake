# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compilers of the
# posix thread model, which the toolkit's threads and std::thread need:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# scripts/build-windows does this with the cross-built toolkit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNVOLDE_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TARNVOLDE_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARNVOLDE_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TARNVOLDE_MINGW}-windres)

# Headers and libraries come from the cross environment, and from the roots
# given with -DCMAKE_FIND_ROOT_PATH=... (the cross-built toolkit's prefix);
# programs such as python3 come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TARNVOLDE_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
