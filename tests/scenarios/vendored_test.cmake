# The check of the vendored code (cmake/vendored-check.cmake): the tree as
# it is passes, with the native utf8proc's version; a copy with one byte
# changed, or with another version of utf8proc declared, fails, naming
# what differs.
# Usage: cmake -DSOURCE=dir -DSCRATCH=dir -DNATIVE_UTF8PROC=header -P vendored_test.cmake
set(check ${SOURCE}/cmake/vendored-check.cmake)

function(run_check dir native out_status out_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DNATIVE_UTF8PROC=${native} -P ${check}
                    RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE text)
    # CMake wraps a message to the width of the terminal, as it likes.
    string(REGEX REPLACE "[ \n]+" " " text "${text}")
    set(${out_status} ${status} PARENT_SCOPE)
    set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_check(${SOURCE}/third_party ${NATIVE_UTF8PROC} status text)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the vendored code as it is fails its check:\n${text}")
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${SOURCE}/third_party/ DESTINATION ${SCRATCH})
file(READ ${SCRATCH}/utf8proc/utf8proc.c code)
string(REPLACE "UTF8PROC_DLLEXPORT" "UTF8PROC_DLLEXPORT " code "${code}")
file(WRITE ${SCRATCH}/utf8proc/utf8proc.c "${code}")
run_check(${SCRATCH} ${NATIVE_UTF8PROC} status text)
if(status EQUAL 0 OR NOT text MATCHES "utf8proc/utf8proc.c: its SHA-256 is")
    message(FATAL_ERROR "a changed utf8proc.c passes, or is not named:\n${text}")
endif()

file(COPY ${SOURCE}/third_party/utf8proc/utf8proc.c DESTINATION ${SCRATCH}/utf8proc)
file(READ ${NATIVE_UTF8PROC} header)
string(REGEX REPLACE "#define UTF8PROC_VERSION_MINOR [0-9]+" "#define UTF8PROC_VERSION_MINOR 99" header "${header}")
file(WRITE ${SCRATCH}/other-utf8proc.h "${header}")
run_check(${SCRATCH} ${SCRATCH}/other-utf8proc.h status text)
if(status EQUAL 0 OR NOT text MATCHES "utf8proc: version [0-9.]+, but the native programs link [0-9.]+")
    message(FATAL_ERROR "another native utf8proc passes, or is not named:\n${text}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
