# Makes the one-file page: index.html with its style, the WebAssembly
# loader (the .wasm inside it, as built with SINGLE_FILE) and its script
# written into it in place of the tags that load them.
# Usage: cmake -DPAGE=web/ -DLOADER=ladder-single.js -DOUTPUT=ladder.html -P inline.cmake
file(READ ${PAGE}/index.html page)
file(READ ${PAGE}/page.css style)
file(READ ${PAGE}/page.js script)
file(READ ${LOADER} loader)
foreach(part style script loader)
    # A "</script" or "</style" inside would end the element early.
    string(REPLACE "</" "<\\/" ${part} "${${part}}")
endforeach()
string(REPLACE [[<link rel="stylesheet" href="page.css">]] "<style>\n${style}</style>" page "${page}")
string(REPLACE [[<script src="ladder.js"></script>]] "<script>\n${loader}</script>" page "${page}")
string(REPLACE [[<script src="page.js"></script>]] "<script>\n${script}</script>" page "${page}")
file(WRITE ${OUTPUT} "${page}")
