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
    # msgcmp names only lines of the catalogue: the messages themselves
    # are what a translator needs, so the catalogue is merged with the
    # sources' and the messages left without a translation listed.
    get_filename_component(tools ${MSGCMP} DIRECTORY)
    execute_process(COMMAND ${tools}/msgmerge --quiet --no-fuzzy-matching --no-wrap -o ${SCRATCH}/merged.po ${PO}
                            ${SCRATCH}/ladder.pot)
    execute_process(COMMAND ${tools}/msgattrib --untranslated --no-obsolete --no-wrap ${SCRATCH}/merged.po
                    OUTPUT_VARIABLE untranslated)
    string(REGEX MATCHALL "\nmsgid \"[^\n]+\"" missing "${untranslated}")
    list(JOIN missing "" missing)
    get_filename_component(name ${PO} NAME)
    message(FATAL_ERROR "po/${name} has no translation for these messages of the sources:${missing}\n"
                        "Bring it up to date (cmake --build BUILD --target ladder_pot; msgmerge --update "
                        "po/${name} po/ladder.pot) and translate them.\n\nmsgcmp said:\n${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
