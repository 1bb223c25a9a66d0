#include "command.hpp"

#include "chances.hpp"
#include "drawing.hpp"
#include "labels.hpp"
#include "options.hpp"
#include "report.hpp"
#include "shape.hpp"
#include "terminal.hpp"

#include <cli/cli.hpp>
#include <io/output.hpp>
#include <ladder/ladder.hpp>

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

// The rows a command line asks for; 0 after a complaint.
int settle_rows(const options &opts)
{
	const int posts = static_cast<int>(opts.names.size());
	if (!opts.fair_points)
		return opts.rows != 0 ? opts.rows : default_rows;
	const int rows = fewest_fair_rows(posts, *opts.fair_points, max_rows);
	if (rows == 0)
		cli::usage_error(program,
		                 "no ladder of up to 10000 rows puts every chance for " + std::to_string(posts) +
		                         " names within " + cli::quote(opts.fair_text) + " points of fair",
		                 usage);
	return rows;
}

// The draw's second: --at, or the clock's.
bool draw_time(const options &opts, std::int64_t &seconds)
{
	if (opts.at) {
		seconds = *opts.at;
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

// Shows the picture: revealed in place on a terminal that can, or else
// written whole with the rest.  Returns the exit status.
int show_draw(const draw_record &draw, const options &opts)
{
	const terminal term = inspect_terminal();
	const drawing picture(draw.drawn, draw.names, draw.outcomes, opts.ascii ? ascii_glyphs : box_glyphs);
	if (term.is_terminal && term.width > 0 && picture.width() > term.width) {
		cli::complain(program,
		              "the picture is %d columns wide but the terminal has %d; widen the terminal, or give "
		              "fewer or shorter names and outcomes",
		              picture.width(), term.width);
		return 2;
	}
	const palette colours = colour_wanted(opts.colour, term) ? path_palette(term) : palette{};
	const reveal order = opts.all ? reveal::together : reveal::one_by_one;
	std::string text;
	if (opts.animate && can_animate(term, picture)) {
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
	text += '\n';
	text += results_text(draw, colours);
	text += '\n';
	text += fairness_line(draw.drawn.posts, draw.rows, draw.odds, draw.fair_rows);
	text += audit_line(draw);
	return write_out(text);
}

int run_draw(options &opts)
{
	if (const std::string error = load_labels(opts); !error.empty())
		return cli::usage_error(program, error, usage);
	const int rows = settle_rows(opts);
	if (rows == 0)
		return 2;
	const int posts = static_cast<int>(opts.names.size());
	const std::vector<std::string> outcomes = pad_outcomes(opts.outcomes, opts.names.size());
	const odds_table odds = ideal_odds(posts, rows);
	const int fair_rows = fewest_fair_rows(posts, default_fair_points, max_rows);
	if (opts.what == action::odds)
		return write_out(fairness_line(posts, rows, spread_of(odds), fair_rows) + "\n" +
		                 odds_text(opts.names, outcomes, odds));

	draw_record draw;
	if (!draw_time(opts, draw.seconds))
		return 1;
	draw.seed = ladder::seed_from_clock(draw.seconds);
	draw.rows = rows;
	draw.names = opts.names;
	draw.outcomes = outcomes;
	draw.drawn = draw_shape(draw.seed, posts, rows);
	draw.odds = spread_of(odds);
	draw.fair_rows = fair_rows;
	draw.command = rederive_command(draw.seconds, rows, opts.names, opts.outcomes);
	if (opts.json)
		return write_out(json_text(draw));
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
		cli::complain(program, "out of memory");
		return 1;
	}
}

} // namespace play
