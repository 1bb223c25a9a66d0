# Runs the WebAssembly module's Node test when the page was built, and says
# it was skipped, by name, when it was not.
if(NOT EXISTS ${LOADER})
    message("skipped: the page's module in Node, for want of the web build (emscripten)")
    return()
endif()
execute_process(COMMAND ${NODE} --no-experimental-fetch ${SCRIPT} ${LOADER} ${DATA} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the module's test failed: ${status}")
endif()
