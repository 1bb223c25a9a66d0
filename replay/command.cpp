/*
 * Reads ladder-replay's command line and writes the picture ladder draws at the second it names.
 * parse_options turns the options and the one TIME operand into an options value or an error
 * message. run_command then answers help or version, or seeds ladder's lottery from those seconds
 * and writes its picture: the rendered bytes as they are, or with --utf8 the UTF-8 rendering with
 * a newline added. Every path ends in cli::usage_error or cli::write_out, whose status is what
 * run_command returns.
 */
#include "command.hpp"

#include <cli/cli.hpp>
#include <cli/when.hpp>
#include <i18n/i18n.hpp>
#include <ladder/ladder.hpp>
#include <picture/picture.hpp>

#include <array>
#include <getopt.h>
#include <string>
#include <string_view>

namespace replay {

namespace {

constexpr const char *program = "ladder-replay";

constexpr const char *usage = N_("usage: ladder-replay [--utf8] TIME\n");

constexpr const char *help_text = N_("Write the picture that ladder draws at TIME: the same bytes, in code page\n"
                                     "949, so that a saved picture can be checked with cmp.\n"
                                     "\n"
                                     "TIME is seconds since 1970-01-01 00:00:00 UTC (1797249603, @1797249603,\n"
                                     "@-1) or an ISO 8601 date and time with Z or an offset from UTC\n"
                                     "(2026-12-14T12:00:03Z, 2026-12-14T21:00:03+09:00).\n"
                                     "\n"
                                     "  -u, --utf8       write the picture in UTF-8, ending in a newline\n"
                                     "  -h, --help       display this help and exit\n"
                                     "  -V, --version    output version information and exit\n"
                                     "\n"
                                     "Exit status: 0 if the picture was written, 1 if it could not be, 2 if\n"
                                     "the command line was wrong.\n");

enum class action { replay, help, version };

// What the command line asked for; seconds counts from 1970-01-01 UTC and matters only for
// action::replay.
struct options {
	action what = action::replay;
	bool utf8 = false;
	std::int64_t seconds = 0;
};

// Either usable options or the reason they could not be read: an empty error means opts holds.
struct parsed_options {
	options opts;
	std::string error;
};

constexpr std::array<option, 4> long_options = {{
        {"utf8", no_argument, nullptr, 'u'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
}};

// A later -h or -V overrides an earlier one, and either skips the TIME operand, so "ladder-replay
// -h a b" still prints help; the first option the reader refuses ends reading with its message.
parsed_options parse_options(int argc, char **argv)
{
	parsed_options result;
	// Returns the partial result carrying the message, so callers must check error before trusting
	// opts.
	const auto fail = [&](std::string message) {
		result.error = std::move(message);
		return result;
	};
	cli::option_reader reader(argc, argv, ":uhV", long_options.data());
	for (int code = 0; (code = reader.next()) != -1;) {
		switch (code) {
		case 'u':
			result.opts.utf8 = true;
			break;
		case 'h':
			result.opts.what = action::help;
			break;
		case 'V':
			result.opts.what = action::version;
			break;
		default:
			return fail(reader.error());
		}
	}
	if (result.opts.what != action::replay)
		return result;
	// Taken as the index in argv of the first operand once options are read: exactly one must
	// remain, else the first extra one is quoted back.
	const int operand = cli::option_reader::operands();
	if (operand >= argc)
		return fail(_("no TIME given"));
	if (operand + 1 < argc)
		return fail(cli::format(_("unexpected argument %s"), cli::quote(argv[operand + 1]).c_str()));
	const cli::parsed_time when = cli::parse_time(argv[operand]);
	if (!when.error.empty())
		return fail(
		        cli::format(_("invalid time %s: %s"), cli::quote(argv[operand]).c_str(), when.error.c_str()));
	result.opts.seconds = when.seconds;
	return result;
}

// Writes text to standard output and closes it; returns the exit status.
int write_out(std::string_view text)
{
	return cli::write_out(text, program);
}

} // namespace

int run_command(int argc, char **argv)
{
	const parsed_options parsed = parse_options(argc, argv);
	if (!parsed.error.empty())
		return cli::usage_error(program, parsed.error, _(usage));
	const options &opts = parsed.opts;
	switch (opts.what) {
	case action::help:
		return write_out(std::string(_(usage)) + _(help_text));
	case action::version:
		return write_out(cli::version_text(program));
	case action::replay:
		break;
	}
	// The very rule ladder applies to its clock.
	const ladder::lottery drawn = ladder::draw_lottery(ladder::seed_from_clock(opts.seconds));
	// Without --utf8 the rendered bytes go out untouched, with nothing appended, so that they can
	// match a saved picture byte for byte.
	if (!opts.utf8)
		return write_out(ladder::as_bytes(ladder::render_picture(drawn)));
	const auto picture = ladder::render_picture(drawn, ladder::utf8_glyph_table);
	// One element more than the picture for the newline; the array's size is taken from the
	// picture's, which must therefore be known at compile time.
	std::array<char, picture.size() + 1> line{};
	std::copy(picture.begin(), picture.end(), line.begin());
	line.back() = '\n';
	return write_out(ladder::as_bytes(line));
}

} // namespace replay
