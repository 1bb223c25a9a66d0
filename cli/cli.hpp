// Helpers for the Unix companions of ladder: messages that quote what the
// user typed, formatting that the compiler checks, and the GNU version text.
#ifndef LADDER_CLI_CLI_HPP
#define LADDER_CLI_CLI_HPP

#include <cstdint>
#include <getopt.h>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// Quotes an argument for a message the way GNU tools do in their
// shell-escape style: 'text', with every control character, invalid UTF-8
// byte, encoded C1 control, format character (general category Cf, such as
// U+202E) and line or paragraph separator spelled out byte by byte as $'\n'
// or $'\342\200\256', so that no argument can split a message line, reorder
// it or reach the terminal as a command.
std::string quote(std::string_view text);

// Whether a code point turns the text around it without showing itself:
// the explicit embeddings, overrides and isolates (U+202A to U+202E, U+2066
// to U+2069) and the invisible marks with a direction of their own (U+200E,
// U+200F, U+061C), as utf8proc's bidirectional classes and categories say.
// quote spells them out; ladder-play refuses them in labels.
bool turns_text(char32_t code) noexcept;

// A word that sh, bash and zsh all read back as the given text, for a
// command to paste: the text itself when it holds nothing a shell would
// expand, or else the text in single quotes.  A word starting with = is
// quoted too, as zsh would replace it with a command's path.
std::string shell_word(std::string_view text);

enum class radix { decimal, decimal_or_hex };

// Reads a whole number from 0 to max, in decimal digits or, where allowed,
// in hexadecimal after 0x; nothing else, not even a sign or a blank.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max,
                                          radix digits = radix::decimal_or_hex) noexcept;

// Appends printf-style text; the compiler checks the arguments against the
// format.
void append(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// printf-style text, checked as append's is: a message whose words and
// their order a translation may change, with its values in place.
std::string format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Writes "<program>: <message>" and a newline to standard error in one
// write.  The message is printf-style.
void complain(const char *program, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Writes all of bytes to standard output and closes it, as io::write_out
// does, but says a failure in the reader's language, the C library's
// reason included: "<program>: write error: <reason>" as one line.
// Returns the exit status: 0, or 1 after a failure.
int write_out(std::string_view bytes, const char *program) noexcept;

// What getopt_long stumbled on, in words, when it ran with opterr off and a
// colon first in its short options: code is what it returned, long_options
// its table and arg the argument it was reading.
std::string getopt_error(int code, const option *long_options, const char *arg);

// Reads a command line's options with getopt_long, from the start, with
// messages of the program's own.
class option_reader {
public:
	// short_options starts with a colon.
	option_reader(int argc, char *const *argv, const char *short_options, const option *long_options) noexcept;

	// The next option's code, with its value in optarg, or -1 after the
	// last; on a mistake, '?' with error() saying what it is.
	int next();

	[[nodiscard]] const std::string &error() const noexcept { return error_; }
	// Where the operands start.
	[[nodiscard]] static int operands() noexcept { return optind; }

private:
	int argc_;
	char *const *argv_;
	const char *short_options_;
	const option *long_options_;
	std::string error_;
};

// Reports a wrong command line: "<program>: <message>" and the usage on
// standard error.  Returns the exit status for it, 2.
int usage_error(const char *program, const std::string &message, std::string_view usage);

// The GNU --version text: "<program> (ladder) <version>", a copyright line
// and a licence line.
std::string version_text(std::string_view program);

} // namespace cli

#endif
