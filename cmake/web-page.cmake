# The page, built beside a native build for its tests: the web preset's
# build (Emscripten) in web/ under the native build, as one step of the
# native build, so that it runs while the native sources compile.  The
# step runs the page's own build every time, which does nothing when
# nothing changed.  Where Emscripten is not installed there is no page, and
# its tests say so.
find_program(EMCC emcc)
if(NOT EMCC)
    message(STATUS "The page is not built, for want of Emscripten (Debian: emscripten)")
    return()
endif()
# Debian's emcc runs its scripts with the first python3 on the PATH, and a
# version manager's shim there costs 0.4 s of processor time a call: the
# page's build makes dozens.  The web preset names the interpreter the
# scripts were packaged for, which its configuration takes from the preset
# and its build from here.
include(ExternalProject)
ExternalProject_Add(web_page
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/web
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -S <SOURCE_DIR> --preset web -B <BINARY_DIR>
    BUILD_COMMAND ${CMAKE_COMMAND} -E env EMSDK_PYTHON=/usr/bin/python3 ${CMAKE_COMMAND} --build <BINARY_DIR>
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    TEST_COMMAND ""
    LOG_CONFIGURE ON
    LOG_BUILD ON
    LOG_OUTPUT_ON_FAILURE ON)
