// Helpers for the Unix companions of ladder: messages that quote what the
// user typed, formatting that the compiler checks, and the GNU version text.
#ifndef LADDER_CLI_HPP
#define LADDER_CLI_HPP

#include <getopt.h>
#include <string>
#include <string_view>

namespace cli {

// Quotes an argument for a message the way GNU tools do in their
// shell-escape style: 'text', with every control character, invalid UTF-8
// byte and encoded C1 control spelled out as $'\n' or $'\302\233', so that no
// argument can split a message line or reach the terminal as a command.
std::string quote(std::string_view text);

// Appends printf-style text; the compiler checks the arguments against the
// format.
void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Writes "<program>: <message>" and a newline to standard error in one
// write.  The message is printf-style.
void complain(const char *program, const char *format, ...) __attribute__((format(printf, 2, 3)));

// What getopt_long stumbled on, in words, when it ran with opterr off and a
// colon first in its short options: code is what it returned, long_options
// its table and arg the argument it was reading.
std::string getopt_error(int code, const option *long_options, const char *arg);

// The GNU --version text: "<program> (ladder) <version>", a copyright line
// and a licence line.
std::string version_text(std::string_view program);

} // namespace cli

#endif
