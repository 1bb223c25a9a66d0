# Makes the one-file page: index.html with its style, the module's loader
# and the page's scripts written into it in place of the tags that load
# them, and the module itself, in base64, in a data block the script hands
# to the loader instead of fetching ladder.wasm.
# Usage: cmake -DPAGE=web/ -DLOADER=ladder.js -DWASM=ladder.wasm -DMESSAGES=messages.js -DSCRIPT=page.js
#        -DOUTPUT=ladder.html
#        -P inline.cmake
file(READ ${PAGE}/index.html page)
file(READ ${PAGE}/page.css style)
file(READ ${PAGE}/module.js calls)
file(READ ${SCRIPT} script)
file(READ ${MESSAGES} messages)
file(READ ${LOADER} loader)
execute_process(COMMAND base64 -w 0 ${WASM} OUTPUT_VARIABLE module COMMAND_ERROR_IS_FATAL ANY)
foreach(part style calls script loader messages)
    # A "</script" or "</style" inside would end the element early.
    string(REPLACE "</" "<\\/" ${part} "${${part}}")
endforeach()
string(REPLACE [[<link rel="stylesheet" href="page.css">]] "<style>\n${style}</style>" page "${page}")
string(REPLACE [[<script src="ladder.js"></script>]]
               "<script id=\"ladder-wasm\" type=\"application/wasm\">${module}</script>\n<script>\n${loader}</script>"
               page "${page}")
string(REPLACE [[<script src="module.js"></script>]] "<script>\n${calls}</script>" page "${page}")
string(REPLACE [[<script src="messages.js"></script>]] "<script>\n${messages}</script>" page "${page}")
string(REPLACE [[<script src="page.js"></script>]] "<script>\n${script}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
