# The hardening Debian builds its packages with: stack protector, stack clash
# protection, control-flow protection, fortified C library calls where the
# optimiser can see buffer sizes, read-only relocations resolved at start,
# and position-independent executables.  Windows builds are left as they
# are; the static ladder opts out of PIE where it is defined.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    return()
endif()

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
# Fortification needs optimisation, and is undefined first so that a
# packager's own -D_FORTIFY_SOURCE does not clash with it.
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
add_compile_options($<${optimised}:-U_FORTIFY_SOURCE> $<${optimised}:-D_FORTIFY_SOURCE=2>)
add_link_options(LINKER:-z,relro,-z,now)
