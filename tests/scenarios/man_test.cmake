# Renders each manual page as a reader would see it and fails on any
# warning: groff for ASCII and UTF-8 terminals, man itself in the C locale,
# and mandoc's linter, where each is installed.  A straight double quote in
# the UTF-8 rendering is a stray one: the pages quote with \(lq and \(rq.
# Run with -DGROFF=... [-DMAN=...] [-DMANDOC=...] -DPAGES="a;b" -P man_test.cmake.
function(expect_clean what status output warnings)
    if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
        message(FATAL_ERROR "${what}: status ${status}\n${warnings}")
    endif()
endfunction()

if(NOT GROFF)
    message("skipped: every manual page, for want of groff (Debian: groff-base)")
    return()
endif()

foreach(page ${PAGES})
    foreach(device ascii utf8)
        execute_process(COMMAND ${GROFF} -man -ww -T${device} ${page}
                        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
        expect_clean("${page} (groff -T${device})" "${status}" "${text}" "${warnings}")
        if(text STREQUAL "")
            message(FATAL_ERROR "${page} (groff -T${device}) rendered nothing")
        endif()
        if(device STREQUAL "utf8" AND text MATCHES "\"")
            string(REGEX MATCH "[^\n]*\"[^\n]*" line "${text}")
            message(FATAL_ERROR "${page}: stray quote in: ${line}")
        endif()
    endforeach()
    if(MAN)
        execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C MANWIDTH=80 ${MAN} -l ${page}
                        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
        expect_clean("${page} (LC_ALL=C man -l)" "${status}" "${text}" "${warnings}")
    endif()
    if(MANDOC)
        execute_process(COMMAND ${MANDOC} -Tlint -W warning ${page}
                        RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE warnings)
        expect_clean("${page} (mandoc -Tlint)" "${status}" "${text}" "${warnings}${text}")
    endif()
endforeach()

set(missing)
if(NOT MAN)
    list(APPEND missing "man in the C locale, for want of man (Debian: man-db)")
endif()
if(NOT MANDOC)
    list(APPEND missing "mandoc's linter, for want of mandoc (Debian: mandoc)")
endif()
foreach(what ${missing})
    message("skipped: ${what}")
endforeach()
