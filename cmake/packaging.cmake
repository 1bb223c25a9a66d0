# A .deb and a .tar.gz of what the install rules carry, and a source
# tarball of the tracked files.
set(CPACK_PACKAGE_NAME ladder)
set(CPACK_PACKAGE_VENDOR "The ladder authors")
set(CPACK_PACKAGE_CONTACT "The ladder authors <ladder@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ten-post ladder lottery drawn in box-drawing glyphs")
set(CPACK_PACKAGE_DESCRIPTION "ladder draws a ladder lottery: ten posts labelled A to J, ten rows of
random rungs between neighbouring posts, every path traced from top to
bottom, written as one picture in code page 949 box-drawing glyphs.
ladder-odds sweeps every seed ladder can use and tells the exact odds of
each path ending under each post; ladder-replay shows the ladder drawn at
any given second. ladder-play draws a ladder of any size with people's
names and outcomes, reveals the paths on the terminal, states the exact
odds of its shape, and prints a command that anyone can run to check the
draw.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB TGZ)
# Every package, the source tarball too, and cpack's scratch folder land in
# the build folder, whichever folder cpack runs in.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's first Debian revision, as its change log says.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The source tarball: what git tracks, so nothing built or left lying
# around; only .tar.gz.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ladder-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/\\\\.cache/" "/compile_commands\\\\.json$" "/node_modules/")

# Checks made when cpack runs rather than when CMake configures.
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack-project-config.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
