# Compiles a catalogue with msgfmt --check, and fails on any message left
# untranslated or fuzzy: a half-translated program would mix languages in
# one message.  Usage: cmake -DMSGFMT=... -DPO=ko.po -DMO=ladder.mo -P msgfmt.cmake
get_filename_component(folder ${MO} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${MSGFMT} --check --statistics -o ${MO} ${PO} RESULT_VARIABLE status
                ERROR_VARIABLE statistics)
string(STRIP "${statistics}" statistics)
if(NOT status EQUAL 0)
    file(REMOVE ${MO})
    message(FATAL_ERROR "${PO}: msgfmt failed:\n${statistics}")
endif()
if(statistics MATCHES "fuzzy|untranslated")
    file(REMOVE ${MO})
    message(FATAL_ERROR "${PO}: ${statistics}: every message needs a translation")
endif()
