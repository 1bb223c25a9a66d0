# The warnings the project's own code is built with, as a target that each
# of its programs, libraries and tests links: a plain configure gets them,
# and code from elsewhere (GoogleTest's sources in a cross build) does not.
# The development presets make them errors with CMAKE_COMPILE_WARNING_AS_ERROR.
add_library(ladder_warnings INTERFACE)
add_library(ladder::warnings ALIAS ladder_warnings)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(ladder_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Wcast-qual -Wundef
        -Wdouble-promotion -Wimplicit-fallthrough)
endif()
