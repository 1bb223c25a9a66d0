# What `cmake --install` and the packages carry: the programs, their manual
# pages (compressed, as Debian ships them), shell completion, the README,
# the change log and the copyright file.  Tests and benchmarks stay behind.
include(GNUInstallDirs)

# A game and its companions go where the Filesystem Hierarchy Standard
# puts games: /usr/games, or /usr/local/games for a local install.
set(LADDER_INSTALL_GAMESDIR games CACHE STRING "Where the programs are installed, relative to the prefix")

find_program(GZIP gzip REQUIRED)
set(man_pages ladder.6)
if(TARGET ladder-odds)
    list(APPEND man_pages ladder-odds.1 ladder-replay.1 ladder-play.6)
endif()
if(TARGET ladder-room)
    list(APPEND man_pages ladder-room.8)
endif()
set(compressed_pages)
foreach(page ${man_pages})
    set(page_source ${PROJECT_BINARY_DIR}/man/${page})
    # -n leaves out the name and time, so that the bytes depend on the text only.
    add_custom_command(OUTPUT ${page_source}.gz
                       COMMAND ${GZIP} -9n -c ${page_source} > ${page_source}.gz
                       DEPENDS ${page_source}
                       COMMENT "Compressing ${page}")
    list(APPEND compressed_pages ${page_source}.gz)
    string(REGEX MATCH "[0-9]$" section ${page})
    install(FILES ${page_source}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The project's change log, and the package's own in Debian's format.
set(changelogs)
foreach(log CHANGELOG.md:changelog.gz packaging/changelog.Debian:changelog.Debian.gz)
    string(REPLACE ":" ";" log ${log})
    list(GET log 0 from)
    list(GET log 1 to)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${to}
                       COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/${from} > ${PROJECT_BINARY_DIR}/${to}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${from}
                       COMMENT "Compressing ${from}")
    list(APPEND changelogs ${PROJECT_BINARY_DIR}/${to})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_pages} ${changelogs})

install(TARGETS ladder RUNTIME DESTINATION ${LADDER_INSTALL_GAMESDIR})
if(TARGET ladder-odds)
    install(TARGETS ladder-odds ladder-replay ladder-play RUNTIME DESTINATION ${LADDER_INSTALL_GAMESDIR})
    foreach(tool ladder-odds ladder-replay ladder-play)
        install(FILES completion/${tool}.bash RENAME ${tool}
                DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
        install(FILES completion/_${tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
    endforeach()
endif()
# The room server is a daemon, where daemons go.
if(TARGET ladder-room)
    install(TARGETS ladder-room RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()
install(FILES README.md packaging/copyright ${changelogs} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides RENAME ladder DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)
