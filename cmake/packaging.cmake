# A .deb and a .tar.gz of what the install rules carry.
set(CPACK_PACKAGE_NAME ladder)
set(CPACK_PACKAGE_VENDOR "The ladder authors")
set(CPACK_PACKAGE_CONTACT "The ladder authors <ladder@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "ladder draws a ladder lottery: ten posts labelled A to J, ten rows of
random rungs between neighbouring posts, every path traced from top to
bottom, written as one picture in code page 949 box-drawing glyphs.
ladder-odds sweeps every seed ladder can use and tells the exact odds of
each path ending under each post.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
