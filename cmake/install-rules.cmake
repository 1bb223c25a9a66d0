# What `cmake --install` and the packages carry: the programs, their manual
# pages, the README and the licence.  Tests and benchmarks stay behind.
include(GNUInstallDirs)

install(TARGETS ladder RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/man/ladder.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
if(TARGET ladder-odds)
    install(TARGETS ladder-odds RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${PROJECT_BINARY_DIR}/man/ladder-odds.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
