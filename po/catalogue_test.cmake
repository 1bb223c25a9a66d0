# Holds a catalogue to the messages in the sources, the programs' and the
# page's: every one of them translated there.  Run by CTest with
# -DXGETTEXT_PROGRAMS=... and -DXGETTEXT_PAGE=... (each command's words
# joined by |), -DMSGCMP=... -DPO=... -DSOURCE=... -DSCRATCH=...
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
foreach(part PROGRAMS PAGE)
    string(REPLACE "|" ";" command "${XGETTEXT_${part}}")
    execute_process(COMMAND ${command} -o ${SCRATCH}/ladder.pot WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status
                    ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "xgettext failed: ${errors}")
    endif()
endforeach()
execute_process(COMMAND ${MSGCMP} ${PO} ${SCRATCH}/ladder.pot RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PO} lacks messages of the sources:\n${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
