# Renders each manual page with groff and fails on any warning.
# Run with -DGROFF=... -DPAGES="a;b" -P man_test.cmake.
foreach(page ${PAGES})
    foreach(device ps utf8)
        execute_process(COMMAND ${GROFF} -man -ww -z -T${device} ${page}
                        RESULT_VARIABLE status ERROR_VARIABLE warnings)
        if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
            message(FATAL_ERROR "${page} (-T${device}): status ${status}\n${warnings}")
        endif()
    endforeach()
endforeach()
