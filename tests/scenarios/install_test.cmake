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
    games/ladder
    games/ladder-odds
    games/ladder-play
    games/ladder-replay
    share/bash-completion/completions/ladder-odds
    share/bash-completion/completions/ladder-play
    share/bash-completion/completions/ladder-replay
    share/doc/ladder/README.md
    share/doc/ladder/changelog.Debian.gz
    share/doc/ladder/changelog.gz
    share/doc/ladder/copyright
    share/lintian/overrides/ladder
    share/man/man1/ladder-odds.1.gz
    share/man/man1/ladder-replay.1.gz
    share/man/man6/ladder-play.6.gz
    share/man/man6/ladder.6.gz
    share/zsh/site-functions/_ladder-odds
    share/zsh/site-functions/_ladder-play
    share/zsh/site-functions/_ladder-replay)
# The room server, where the build had its libraries.
if(EXISTS ${BUILD_DIR}/room/ladder-room)
    list(APPEND expected sbin/ladder-room share/man/man8/ladder-room.8.gz)
    list(SORT expected)
endif()
# The catalogues of po/LINGUAS, where the build had GNU gettext's tools to
# compile them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../../po/LINGUAS languages REGEX "^[^#]")
foreach(language ${languages})
    set(catalogue share/locale/${language}/LC_MESSAGES/ladder.mo)
    if(EXISTS ${BUILD_DIR}/${catalogue})
        list(APPEND expected ${catalogue})
    endif()
endforeach()
list(SORT expected)

if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed files:\n  ${installed}\nexpected:\n  ${expected}")
endif()

execute_process(COMMAND ${prefix}/games/ladder extra arguments
                RESULT_VARIABLE status OUTPUT_VARIABLE picture ERROR_VARIABLE errors)
string(LENGTH "${picture}" size)
if(NOT status EQUAL 0 OR NOT size EQUAL 251 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "installed ladder: status ${status}, ${size} bytes, errors '${errors}'")
endif()
string(SUBSTRING "${picture}" 0 21 top_line)
if(NOT top_line STREQUAL " A B C D E F G H I J\n")
    message(FATAL_ERROR "installed ladder: top line '${top_line}'")
endif()

execute_process(COMMAND ${prefix}/games/ladder-odds --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^ladder-odds \\(ladder\\) ${VERSION}\n")
    message(FATAL_ERROR "installed ladder-odds --version: '${version}'")
endif()

execute_process(COMMAND ${prefix}/games/ladder-replay 0 OUTPUT_VARIABLE picture RESULT_VARIABLE status)
string(LENGTH "${picture}" size)
if(NOT status EQUAL 0 OR NOT size EQUAL 251)
    message(FATAL_ERROR "installed ladder-replay 0: status ${status}, ${size} bytes")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C ${prefix}/games/ladder-play --at=0 Ann Bob
                OUTPUT_VARIABLE draw RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT draw MATCHES "\nAnn -> -\nBob -> -\n")
    message(FATAL_ERROR "installed ladder-play --at=0 Ann Bob: status ${status}, '${draw}'")
endif()
# The installed program finds its catalogue beside itself.
if(EXISTS ${BUILD_DIR}/${catalogue})
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LANGUAGE=ko LC_ALL=C.UTF-8 ${prefix}/games/ladder-play --at=0 Ann Bob
                    OUTPUT_VARIABLE draw RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT draw MATCHES "\nAnn -> 꽝\nBob -> 꽝\n")
        message(FATAL_ERROR "installed ladder-play in Korean: status ${status}, '${draw}'")
    endif()
endif()

foreach(page share/man/man6/ladder.6.gz share/man/man1/ladder-odds.1.gz share/man/man1/ladder-replay.1.gz
             share/man/man6/ladder-play.6.gz)
    execute_process(COMMAND gzip -dc ${prefix}/${page} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT text MATCHES "\"ladder ${VERSION}\"")
        message(FATAL_ERROR "${page} does not name version ${VERSION}")
    endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
