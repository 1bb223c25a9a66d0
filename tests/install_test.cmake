# Installs the build into a fresh prefix and runs the installed ladder.
# Run with -DBUILD_DIR=... -DVERSION=... -P install_test.cmake.
set(prefix ${BUILD_DIR}/install-test)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${status}")
endif()

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected
    bin/ladder
    bin/ladder-odds
    share/doc/ladder/LICENSE
    share/doc/ladder/README.md
    share/man/man1/ladder-odds.1
    share/man/man6/ladder.6)
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND ${prefix}/bin/ladder extra arguments
                RESULT_VARIABLE status OUTPUT_VARIABLE picture ERROR_VARIABLE errors)
string(LENGTH "${picture}" size)
if(NOT status EQUAL 0 OR NOT size EQUAL 251 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "installed ladder: status ${status}, ${size} bytes, errors '${errors}'")
endif()
string(SUBSTRING "${picture}" 0 21 top_line)
if(NOT top_line STREQUAL " A B C D E F G H I J\n")
    message(FATAL_ERROR "installed ladder: top line '${top_line}'")
endif()

execute_process(COMMAND ${prefix}/bin/ladder-odds --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^ladder-odds \\(ladder\\) ${VERSION}\n")
    message(FATAL_ERROR "installed ladder-odds --version: '${version}'")
endif()

foreach(page share/man/man6/ladder.6 share/man/man1/ladder-odds.1)
    file(READ ${prefix}/${page} text)
    if(NOT text MATCHES "\"ladder ${VERSION}\"")
        message(FATAL_ERROR "${page} does not name version ${VERSION}")
    endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
