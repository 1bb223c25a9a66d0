#include "command.hpp"

#include "draw.hpp"
#include "labels.hpp"
#include "options.hpp"
#include "terminal.hpp"

#include <cli/cli.hpp>
#include <io/output.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

namespace play {

namespace {

constexpr const char *program = "ladder-play";

constexpr std::string_view help_text = "Draw a ladder lottery with the NAMEs along the top and the outcomes along\n"
                                       "the bottom, reveal each name's path down to its outcome, and say how fair\n"
                                       "the ladder is and how to draw it again.\n"
                                       "\n"
                                       "  -o, --outcome=TEXT        the next outcome from the left; repeat it for\n"
                                       "                              each (missing outcomes are \"-\")\n"
                                       "  -O, --outcomes-from=FILE  read the outcomes one per line (- for standard\n"
                                       "                              input)\n"
                                       "  -n, --names-from=FILE     read 2 to 50 names one per line instead of\n"
                                       "                              taking them as operands (- for standard input)\n"
                                       "  -r, --rows=R              draw R rows of rungs, 1 to 10000 (default 10)\n"
                                       "  -f, --fair[=PP]           draw the fewest rows that put every chance within\n"
                                       "                              PP percentage points of fair (default 1)\n"
                                       "      --at=TIME             draw as at TIME instead of now: seconds since\n"
                                       "                              the epoch (@1797249603) or an ISO 8601 time\n"
                                       "                              (2026-12-14T12:00:03Z)\n"
                                       "      --odds                print the table of odds for this shape, no draw\n"
                                       "  -a, --all                 reveal all paths at once instead of one by one\n"
                                       "      --no-animate          show the finished picture at once\n"
                                       "      --ascii               draw with | and - instead of box drawing\n"
                                       "      --color[=WHEN]        colour each path: auto (the default), always or\n"
                                       "                              never; NO_COLOR and TERM=dumb also turn it off\n"
                                       "      --json                write the draw as one JSON object instead\n"
                                       "  -h, --help                display this help and exit\n"
                                       "  -V, --version             output version information and exit\n"
                                       "\n"
                                       "On a terminal the paths run down one at a time; any key ends the reveal.\n"
                                       "Exit status: 0 if the draw was written, 1 if it could not be, 2 if the\n"
                                       "command line or the names were wrong or the picture is wider than the\n"
                                       "terminal.\n";

// Writes text to standard output and closes it; returns the exit status.
int write_out(std::string_view text)
{
	return io::write_out(text, program);
}

// Reads the names and outcomes from the files the options name, if any.
std::string read_label_files(options &opts)
{
	if (opts.names_file)
		if (std::string error = read_label_lines(*opts.names_file, opts.names); !error.empty())
			return error;
	if (opts.outcomes_file)
		if (std::string error = read_label_lines(*opts.outcomes_file, opts.outcomes); !error.empty())
			return error;
	return {};
}

// The draw's second: --at, or the clock's.  The clock is read only for a
// draw that needs it.
bool draw_time(const options &opts, std::int64_t &seconds)
{
	if (opts.at || opts.what != action::play) {
		seconds = opts.at.value_or(0);
		return true;
	}
	timespec now{};
	if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
		cli::complain(program, "cannot read the clock: %s", std::strerror(errno));
		return false;
	}
	seconds = now.tv_sec;
	return true;
}

// Shows a draw: revealed in place on a terminal that can, or else written
// whole as composed.  Returns the exit status.
int show_draw(const composed_draw &draw, const options &opts)
{
	const terminal term = inspect_terminal();
	const drawing &picture = *draw.picture;
	if (term.is_terminal && term.width > 0 && picture.width() > term.width) {
		cli::complain(program,
		              "the picture is %d columns wide but the terminal has %d; widen the terminal, or give "
		              "fewer or shorter names and outcomes",
		              picture.width(), term.width);
		return 2;
	}
	const palette colours = colour_wanted(opts.colour, term) ? path_palette(term) : palette{};
	const bool animated = opts.animate && can_animate(term, picture);
	if (colours.empty() && !animated)
		return write_out(draw.text);
	const reveal order = opts.all ? reveal::together : reveal::one_by_one;
	std::string text;
	if (animated) {
		const reveal_end end = animate(picture, order, colours, term);
		if (end.write_error != 0) {
			io::report_write_error(end.write_error, program);
			return 1;
		}
		if (end.signal != 0) {
			// The terminal is restored; now end as the signal would have.
			std::signal(end.signal, SIG_DFL);
			raise(end.signal);
			return 128 + end.signal;
		}
	} else {
		picture.render(text, fully_revealed, order, colours);
	}
	return write_out(text + draw.after_picture(colours));
}

int run_draw(options &opts)
{
	if (const std::string error = read_label_files(opts); !error.empty())
		return cli::usage_error(program, error, usage);
	std::int64_t seconds = 0;
	if (!draw_time(opts, seconds))
		return 1;
	const composed_draw draw = compose_draw(opts, seconds);
	if (!draw.error.empty())
		return cli::usage_error(program, draw.error, usage);
	if (!draw.picture)
		return write_out(draw.text);
	return show_draw(draw, opts);
}

} // namespace

int run_command(int argc, char **argv)
{
	parsed_options parsed = parse_options(argc, argv);
	if (!parsed.error.empty())
		return cli::usage_error(program, parsed.error, usage);
	switch (parsed.opts.what) {
	case action::help:
		return write_out(std::string(usage) + "\n" + std::string(help_text));
	case action::version:
		return write_out(cli::version_text(program));
	case action::play:
	case action::odds:
		break;
	}
	try {
		return run_draw(parsed.opts);
	} catch (const std::bad_alloc &) {
		cli::complain(program, "memory exhausted");
		return 1;
	}
}

} // namespace play
