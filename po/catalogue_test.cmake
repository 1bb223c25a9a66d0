# Holds a catalogue to the messages in the sources: every one of them
# translated there.  Run by CTest with -DXGETTEXT_COMMAND=... (its words
# joined by |), -DMSGCMP=... -DPO=... -DSOURCE=... -DSCRATCH=...
string(REPLACE "|" ";" command "${XGETTEXT_COMMAND}")
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(COMMAND ${command} -o ${SCRATCH}/ladder.pot WORKING_DIRECTORY ${SOURCE} RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "xgettext failed: ${errors}")
endif()
execute_process(COMMAND ${MSGCMP} ${PO} ${SCRATCH}/ladder.pot RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PO} lacks messages of the sources:\n${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
