# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TERVIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TERVIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TERVIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TERVIX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TERVIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs are copied to a Windows PC alone: the C and C++ runtimes and winpthread go inside.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs started from CMake run under wine.
# Debian installs the loader outside the PATH.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
