# Copies a text file with every line ending in CR LF, as Windows programs
# expect.  Run with -DIN=... -DOUT=... -P crlf.cmake.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
