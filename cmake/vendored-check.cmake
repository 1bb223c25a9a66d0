# Checks the code copied into third_party/ against the SHA-256 of each file
# recorded in third_party/SHA256SUMS, so that no byte of it changes
# unnoticed, and with NATIVE_UTF8PROC the header of the utf8proc that the
# native programs link, which must be the vendored version: the page and
# the terminal measure labels with the same Unicode tables.
#
# Usage: cmake -DDIR=third_party [-DNATIVE_UTF8PROC=/usr/include/utf8proc.h]
#              [-DSTAMP=file] -P vendored-check.cmake
file(STRINGS ${DIR}/SHA256SUMS sums)
set(faults)
foreach(line IN LISTS sums)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
        list(APPEND faults "${DIR}/SHA256SUMS: cannot read the line '${line}'")
        continue()
    endif()
    set(expected ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(NOT EXISTS ${DIR}/${name})
        list(APPEND faults "${DIR}/${name}: missing")
        continue()
    endif()
    file(SHA256 ${DIR}/${name} actual)
    if(NOT actual STREQUAL expected)
        list(APPEND faults "${DIR}/${name}: its SHA-256 is ${actual}, not the ${expected} recorded in SHA256SUMS")
    endif()
endforeach()

# The version a utf8proc.h declares, as MAJOR.MINOR.PATCH.
function(utf8proc_version header out)
    file(STRINGS ${header} defines REGEX "^#define UTF8PROC_VERSION_(MAJOR|MINOR|PATCH) [0-9]+")
    set(parts)
    foreach(part MAJOR MINOR PATCH)
        string(REGEX MATCH "UTF8PROC_VERSION_${part} ([0-9]+)" found "${defines}")
        list(APPEND parts "${CMAKE_MATCH_1}")
    endforeach()
    list(JOIN parts . version)
    set(${out} ${version} PARENT_SCOPE)
endfunction()

if(NATIVE_UTF8PROC)
    utf8proc_version(${DIR}/utf8proc/utf8proc.h vendored)
    utf8proc_version(${NATIVE_UTF8PROC} native)
    if(NOT vendored STREQUAL native)
        list(APPEND faults "${DIR}/utf8proc: version ${vendored}, but the native programs link ${native} \
(${NATIVE_UTF8PROC}); copy that version's files (third_party/utf8proc/README.md)")
    endif()
endif()

if(faults)
    list(JOIN faults "\n" faults)
    message(FATAL_ERROR "${faults}")
endif()
if(STAMP)
    file(TOUCH ${STAMP})
endif()
