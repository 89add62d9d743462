# Cross-compiling for 64-bit Windows with mingw-w64 (Debian: g++-mingw-w64-x86-64-posix), as
# scripts/windows.sh does. The posix-threads variant of the compiler gives std::thread and
# std::mutex. Libraries and headers are looked for under the mingw-w64 root, never among the host's
# (name others, such as a GoogleTest built for Windows, by their <Package>_DIR); programs (flex, bison)
# are the host's.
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
# The programs carry the compiler's runtime (libstdc++, libgcc, winpthread) inside, so that they run
# without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
