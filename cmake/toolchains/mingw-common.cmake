# Cross-compiles for Windows with one of Debian's MinGW-w64 toolchains, in
# its POSIX thread variant, which has the std::mutex that GoogleTest needs.
# The including toolchain file sets LADDER_MINGW_TRIPLET and the processor.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${LADDER_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LADDER_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LADDER_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LADDER_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
