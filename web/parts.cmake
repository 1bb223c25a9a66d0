# Writes page.js, the page's script: its parts (web/page/*.js), in the
# order given, inside one function, so that the names a part declares are
# shared with the other parts and with no other script, and the page opened
# from disk (file://, where a browser loads no modules) runs them as one.
# Usage: cmake -DPARTS=state.js,texts.js,... -DFOLDER=web/page -DOUTPUT=page.js -P parts.cmake
string(REPLACE "," ";" PARTS "${PARTS}")
string(REPLACE ";" ", " order "${PARTS}")
string(CONCAT script "// The page around ladder-play's draw, written by the build from its parts\n"
       "// in web/page/, in the order web/CMakeLists.txt gives: ${order}.\n"
       "// The draw itself (the rungs, the results, the odds, the text a terminal's\n"
       "// pipe gets, the refusals) comes from the WebAssembly module, built from\n"
       "// the same C++ as the program; this script only turns the query string\n"
       "// into its arguments and presents what comes back.\n"
       "'use strict';\n\n(function () {\n")
foreach(part ${PARTS})
    file(READ ${FOLDER}/${part} text)
    string(APPEND script "// web/page/${part}\n${text}\n")
endforeach()
string(APPEND script "})();\n")
file(WRITE ${OUTPUT} "${script}")
