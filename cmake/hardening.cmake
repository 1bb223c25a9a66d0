# The hardening Debian builds its packages with, as a target that every
# program and library of this project links: stack protector, stack clash
# protection, control-flow protection, fortified C library calls where the
# optimiser can see buffer sizes, and read-only relocations resolved at
# start.  Position-independent code is every target's default, so that the
# programs are PIE; the static ladder opts out.  Windows builds, the page's
# WebAssembly and other compilers get an empty target.
add_library(ladder_hardening INTERFACE)
add_library(ladder::hardening ALIAS ladder_hardening)

if(WIN32 OR EMSCRIPTEN OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

target_compile_options(ladder_hardening INTERFACE -fstack-protector-strong -fstack-clash-protection -fcf-protection)
# Fortification needs optimisation, and is undefined first so that a
# packager's own -D_FORTIFY_SOURCE does not clash with it.
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
target_compile_options(ladder_hardening INTERFACE $<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
target_link_options(ladder_hardening INTERFACE LINKER:-z,relro,-z,now)
