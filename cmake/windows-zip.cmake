# The Windows package: ladder-VERSION-win32.zip (win64 for the 64-bit build)
# with ladder.exe, the README and the licence as text with CR LF line ends,
# and a note on the console's code page.  Built with the program, in the
# build folder.  Reproducible: every time stamp is SOURCE_DATE_EPOCH, or
# the last commit's, and ladder.exe carries no link time stamp.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(windows_bits win32)
else()
    set(windows_bits win64)
endif()
set(LADDER_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/ladder-${PROJECT_VERSION}-${windows_bits}.zip)

target_link_options(ladder PRIVATE LINKER:--no-insert-timestamp)

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(zip_time "$ENV{SOURCE_DATE_EPOCH}")
else()
    execute_process(COMMAND git -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE zip_time OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT zip_time MATCHES "^[0-9]+$")
        set(zip_time 0)
    endif()
endif()

set(zip_dir ${PROJECT_BINARY_DIR}/windows-zip)
set(zip_texts)
foreach(text README.md:README.txt LICENSE:LICENSE.txt packaging/windows/CONSOLE.txt:CONSOLE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 from)
    list(GET text 1 to)
    add_custom_command(OUTPUT ${zip_dir}/${to}
                       COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${from} -DOUT=${zip_dir}/${to}
                               -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/${from} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
                       COMMENT "Writing ${to} with CR LF line ends")
    list(APPEND zip_texts ${zip_dir}/${to})
endforeach()

# zip -X leaves out the extra fields that would record access and change
# times; the files get the one time stamp, in UTC.
find_program(ZIP zip REQUIRED)
add_custom_command(OUTPUT ${LADDER_WINDOWS_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ladder> ${zip_dir}/ladder.exe
                   COMMAND touch -d @${zip_time} ${zip_dir}/CONSOLE.txt ${zip_dir}/LICENSE.txt
                           ${zip_dir}/README.txt ${zip_dir}/ladder.exe
                   COMMAND ${CMAKE_COMMAND} -E rm -f ${LADDER_WINDOWS_ZIP}
                   COMMAND ${CMAKE_COMMAND} -E chdir ${zip_dir} ${CMAKE_COMMAND} -E env TZ=UTC
                           ${ZIP} -X -D -q ${LADDER_WINDOWS_ZIP} CONSOLE.txt LICENSE.txt README.txt ladder.exe
                   DEPENDS ladder ${zip_texts}
                   COMMENT "Packing ladder-${PROJECT_VERSION}-${windows_bits}.zip")
add_custom_target(windows_zip ALL DEPENDS ${LADDER_WINDOWS_ZIP})
