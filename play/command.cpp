/*
 * Runs ladder-play: parses the options, answers help or version, and otherwise reads any input
 * files and takes one of three paths, in this precedence: a commitment, a reveal or withdrawal
 * line, or a draw. A draw may first ask each player's word on the terminal, then fixes the draw's
 * second and composes the draw with the words suite. The result is either shown in place, coloured
 * or animated, or written whole. Out-of-memory and cryptography failures raised inside run_draw
 * become exit status 1; errors in the command line or input become 2 through cli::usage_error.
 */
#include "command.hpp"

#include "draw.hpp"
#include "labels.hpp"
#include "options.hpp"
#include "prompt.hpp"
#include "signals.hpp"
#include "terminal.hpp"
#include "words.hpp"

#include <cli/cli.hpp>
#include <crypto/crypto.hpp>
#include <i18n/i18n.hpp>
#include <io/output.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include <unistd.h>

namespace play {

namespace {

// Every complaint, usage error, output write and the version text in this file are made under this
// name.
constexpr const char *program = "ladder-play";

// The words draw's cryptography: libcrypto's SHA-256 and libsodium's
// Ed25519.
const cryptography suite{crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign, crypto::ed25519_verify};

// N_ only marks the text for translation; it is translated where it is printed, after the usage
// line.
constexpr const char *help_text = N_("Draw a ladder lottery with the NAMEs along the top and the outcomes along\n"
                                     "the bottom, reveal each name's path down to its outcome, and say how fair\n"
                                     "the ladder is and how to draw it again.\n"
                                     "\n"
                                     "  -o, --outcome=TEXT        the next outcome from the left; repeat it for\n"
                                     "                              each (missing outcomes are \"-\")\n"
                                     "  -O, --outcomes-from=FILE  read the outcomes one per line (- for standard\n"
                                     "                              input)\n"
                                     "      --winners=K           outcomes of K \"winner\" and the rest \"-\"\n"
                                     "      --order               outcomes 1 to N, for who goes first\n"
                                     "      --shuffle             place the outcomes under the posts in an order\n"
                                     "                              drawn too, which makes any ladder exactly fair\n"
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
                                     "\n"
                                     "A words draw, which nobody can rig: the seed is the SHA-256 of the draw's\n"
                                     "statement and a secret word from every player.\n"
                                     "  -w, --word=WORD           the next name's word; repeat it for each name\n"
                                     "      --words               ask each player for a word on the terminal\n"
                                     "      --commit=NAME         ask NAME's word and print the commit line to post\n"
                                     "                              now and the secret line to keep\n"
                                     "      --reveal=FILE         print the reveal line of the secret line in FILE\n"
                                     "                              (- for standard input), signed against the\n"
                                     "                              commit lines there, once every player's is in\n"
                                     "      --withdraw=FILE       print the line that takes back the commitment of\n"
                                     "                              the secret line in FILE, until every player\n"
                                     "                              has committed; the name is then free again\n"
                                     "      --reveals=FILE        check the pasted commit and reveal lines in FILE\n"
                                     "                              (- for standard input) and draw from them\n"
                                     "      --round=ROUND         name the round in the statement, so that lines\n"
                                     "                              posted for another round open nothing here\n"
                                     "      --silent=OUTCOME      the outcome a player takes who has not revealed\n"
                                     "                              by the deadline (a room keeps the time; an\n"
                                     "                              empty -w is such a player)\n"
                                     "      --deadline=MINUTES    the time after the last commitment that players\n"
                                     "                              have to reveal, with --silent (default 10)\n"
                                     "\n"
                                     "  -h, --help                display this help and exit\n"
                                     "  -V, --version             output version information and exit\n"
                                     "\n"
                                     "On a terminal the paths run down one at a time; any key ends the reveal.\n"
                                     "Exit status: 0 if the draw was written, 1 if it could not be or a reveal\n"
                                     "is missing or does not match its commitment, 2 if the\n"
                                     "command line or the names were wrong or the picture is wider than the\n"
                                     "terminal.\n");

// Writes text to standard output and closes it; returns the exit status.
int write_out(std::string_view text)
{
	return cli::write_out(text, program);
}

// Reads the names, outcomes and reveal lines from the files the options
// name, if any.
std::string read_input_files(options &opts)
{
	// --reveals, --reveal and --withdraw all append to the same reveal_lines, in this order.
	// Reading stops at the first file that fails, and later files are not read.
	if (opts.reveals_file) {
		// A person pasting a chat into the terminal needs to know how to
		// end it.
		if (*opts.reveals_file == "-" && isatty(STDIN_FILENO) == 1)
			(void)io::write_all(
			        STDERR_FILENO,
			        std::string(_("Paste the chat's lines, then press Ctrl-D on a line of its own.")) +
			                "\n");
		if (std::string error = read_lines(*opts.reveals_file, opts.reveal_lines); !error.empty())
			return error;
	}
	if (opts.reveal_file) {
		if (*opts.reveal_file == "-" && isatty(STDIN_FILENO) == 1)
			(void)io::write_all(
			        STDERR_FILENO,
			        std::string(_("Paste your secret line and the commit lines of the chat or room, "
			                      "then press Ctrl-D on a line of its own.")) +
			                "\n");
		if (std::string error = read_lines(*opts.reveal_file, opts.reveal_lines); !error.empty())
			return error;
	}
	if (opts.withdraw_file)
		if (std::string error = read_lines(*opts.withdraw_file, opts.reveal_lines); !error.empty())
			return error;
	// Names and outcomes go through read_label_lines rather than read_lines.
	if (opts.names_file)
		if (std::string error = read_label_lines(*opts.names_file, opts.names); !error.empty())
			return error;
	if (opts.outcomes_file)
		if (std::string error = read_label_lines(*opts.outcomes_file, opts.outcomes); !error.empty())
			return error;
	// An empty string means every named file was read.
	return {};
}

// The draw's second: --at, or the clock's.  The clock is read only for a
// draw that needs it.
bool draw_time(const options &opts, std::int64_t &seconds)
{
	// The clock is skipped when --at is given, for any action but play (the odds table), or for a
	// words draw. seconds is then --at, or 0 without it: --odds alone draws as at second 0.
	if (opts.at || opts.what != action::play || opts.words_draw()) {
		seconds = opts.at.value_or(0);
		return true;
	}
	timespec now{};
	if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
		cli::complain(program, _("cannot read the clock: %s"), i18n::error_text(errno));
		return false;
	}
	// Only whole seconds are kept; the nanoseconds are dropped.
	seconds = now.tv_sec;
	return true;
}

// Shows a draw: revealed in place on a terminal that can, or else written
// whole as composed.  Returns the exit status.
int show_draw(const composed_draw &draw, const options &opts)
{
	const terminal term = inspect_terminal();
	const drawing &picture = *draw.picture;
	// Only a terminal of known width can refuse the picture; for example, a 90-column picture on
	// an 80-column terminal exits with 2 before anything is written.
	if (term.is_terminal && term.width > 0 && picture.width() > term.width) {
		cli::complain(program,
		              _("the picture is %d columns wide but the terminal has %d; widen the terminal, or give "
		                "fewer or shorter names and outcomes"),
		              picture.width(), term.width);
		return 2;
	}
	// colour_wanted decides from --color and the terminal; an empty palette means no colour.
	const palette colours = colour_wanted(opts.colour, term) ? path_palette(term) : palette{};
	const bool animated = opts.animate && can_animate(term, picture);
	// With neither colour nor animation, the composed text is written as it stands.
	if (colours.empty() && !animated)
		return write_out(draw.text);
	const reveal order = opts.all ? reveal::together : reveal::one_by_one;
	std::string text;
	if (animated) {
		const reveal_end end = animate(picture, order, colours, term);
		// A write error during the animation ends with 1 before any signal is honoured.
		if (end.write_error != 0) {
			cli::complain(program, _("write error: %s"), i18n::error_text(end.write_error));
			return 1;
		}
		// The terminal is restored; now end as the signal would have.
		if (end.signal != 0)
			end_by(end.signal);
	} else {
		// Coloured but not animated: the whole picture is rendered at once, with the colours, into
		// text.
		picture.render(text, fully_revealed, order, colours);
	}
	// After an animation, text is still empty, because the picture is already on screen. Only the
	// part after the picture is written, in the same colours.
	return write_out(text + draw.after_picture(colours));
}

// Asks a player's word on the terminal until it is one; false at the end
// of input or on a failure, said on standard error.
bool ask_word(word_prompt &prompt, const std::string &name, std::string &word)
{
	// Loops until an answer passes word_fault. A rejected answer is explained and asked again, but
	// if that explanation cannot be written, the function gives up with false and no complaint.
	for (;;) {
		std::optional<std::string> answer =
		        prompt.ask(cli::format(_("Word for %s (not shown): "), name.c_str()));
		if (!answer) {
			// No answer with error 0 is the end of input, told apart from a read failure.
			if (prompt.error() != 0)
				cli::complain(program, _("cannot read from the terminal: %s"),
				              i18n::error_text(prompt.error()));
			else
				cli::complain(program, _("no word given for %s"), cli::quote(name).c_str());
			return false;
		}
		if (const std::string fault = word_fault(*answer); !fault.empty()) {
			if (prompt.say(cli::format(_("That cannot be a word: %s; try again."), fault.c_str()) + "\n") !=
			    0)
				return false;
			continue;
		}
		word = std::move(*answer);
		return true;
	}
}

// Opens the terminal to ask words on and shows the statement there;
// returns the exit status of a failure, or 0.
int open_prompt(word_prompt &prompt, const char *option, const std::string &statement)
{
	// A missing terminal is a usage problem, exit 2, since --word can give the words instead.
	if (!prompt.is_open()) {
		cli::complain(program, _("%s needs a terminal to ask the words on; give them with --word instead"),
		              option);
		return 2;
	}
	// The statement is shown before any word is asked, so every player sees what they agree to.
	if (const int error =
	            prompt.say(std::string(_("Every player agrees to this draw:")) + "\n\n" + statement + "\n");
	    error != 0) {
		cli::complain(program, _("cannot write to the terminal: %s"), i18n::error_text(error));
		return 1;
	}
	return 0;
}

// --words: every player types a word in turn.  Returns the exit status of
// a failure, or 0.
int ask_words(options &opts)
{
	// The statement must compose before the terminal is opened; otherwise the command line is at
	// fault.
	const composed_statement statement = compose_statement(opts);
	if (!statement.error.empty())
		return cli::usage_error(program, statement.error, _(usage));
	word_prompt prompt;
	if (const int status = open_prompt(prompt, "--words", statement.text); status != 0)
		return status;
	// Each name's word is asked in the order of the names, into a new slot of opts.words, so
	// words[k] belongs to names[k]. The first failure stops with 1.
	for (const std::string &name : opts.names)
		if (!ask_word(prompt, name, opts.words.emplace_back()))
			return 1;
	return 0;
}

// On a terminal the commit line is shown first, alone, and the secret line
// only once the player asks for it: a player who copies both at once and
// posts them together would show their word before every commitment is
// in, and give away the key that signs their reveal.  However the wait
// ends, Ctrl-C included, the secret line is shown before the program goes,
// since without it the commitment can never be opened.
int show_apart(const std::string &lines)
{
	// end is one past the first newline, so the first part is the commit line with its newline,
	// and the rest is the secret line.
	const std::size_t end = lines.find('\n') + 1;
	if (const int status = write_out(std::string_view(lines).substr(0, end)); status != 0)
		return status;
	word_prompt prompt;
	int ended = 0;
	// Without a terminal to wait on, the secret line follows at once.
	if (prompt.is_open())
		(void)prompt.ask(
		        std::string("\n") +
		                _("Post the commit line now, then press Enter for your secret line: keep it to "
		                  "yourself, and once every player has committed, make your reveal line from it "
		                  "with --reveal.") +
		                " ",
		        &ended);
	const int status = write_out(std::string_view(lines).substr(end));
	if (ended != 0)
		end_by(ended);
	return status;
}

// --commit=NAME: the commit line to post now and the secret line to keep.
int run_commit(options &opts)
{
	const std::string &name = *opts.commit_name;
	const composed_statement statement = commitment_statement(opts, name);
	if (!statement.error.empty())
		return cli::usage_error(program, statement.error, _(usage));
	std::string word;
	// The first -w, if given, is the word; otherwise it is asked on the terminal after the
	// statement is shown.
	if (!opts.words.empty()) {
		word = opts.words.front();
	} else {
		word_prompt prompt;
		if (const int status = open_prompt(prompt, "--commit", statement.text); status != 0)
			return status;
		if (!ask_word(prompt, name, word))
			return 1;
	}
	// The salt is half as many bytes as salt_digits, because its hex text has two digits per byte.
	std::array<std::uint8_t, salt_digits / 2> salt{};
	signing_seed seed{};
	// error is assigned again by the second call, so the complaint reports whichever of the two
	// random_bytes calls failed.
	if (int error = crypto::random_bytes(salt); error != 0 || (error = crypto::random_bytes(seed)) != 0) {
		cli::complain(program, _("cannot get random bytes for the salt: %s"), i18n::error_text(error));
		return 1;
	}
	const composed_statement lines =
	        compose_commitment(statement.text, name, hex_text(salt), hex_text(seed), word, suite);
	// The signing seed's bytes are wiped as soon as compose_commitment has had its hex text.
	explicit_bzero(seed.data(), seed.size());
	if (!lines.error.empty())
		return cli::usage_error(program, lines.error, _(usage));
	// When standard output is not a terminal, both lines are written together with no pause.
	if (isatty(STDOUT_FILENO) != 1)
		return write_out(lines.text);
	return show_apart(lines.text);
}

// --reveal=FILE: the reveal line of the secret line in FILE, signed
// against the commit lines there; --withdraw=FILE: the line that takes
// its commitment back.
int run_reveal(const options &opts)
{
	const composed_statement statement = compose_statement(opts);
	if (!statement.error.empty())
		return cli::usage_error(program, statement.error, _(usage));
	// --withdraw chooses the withdrawal line. Both kinds are made from the same statement, names
	// and pasted lines.
	const composed_statement line =
	        opts.withdraw_file ? compose_withdrawal(statement.text, opts.names, opts.reveal_lines, suite)
	                           : compose_reveal(statement.text, opts.names, opts.reveal_lines, suite);
	// A reveal that cannot be made is a failure, exit 1, not a usage error; this matches the
	// missing or mismatched reveals in the help.
	if (!line.error.empty()) {
		cli::complain(program, "%s", line.error.c_str());
		return 1;
	}
	return write_out(line.text);
}

int run_draw(options &opts)
{
	// Files are read before the dispatch, so names and outcomes from files reach the commitment,
	// the reveal and the draw alike.
	if (const std::string error = read_input_files(opts); !error.empty())
		return cli::usage_error(program, error, _(usage));
	// A commitment takes precedence over a reveal or withdrawal, and either takes precedence over
	// a draw.
	if (opts.commit_name)
		return run_commit(opts);
	if (opts.reveal_file || opts.withdraw_file)
		return run_reveal(opts);
	// --words asks only on the draw path, after every file has been read, so the names are
	// complete.
	if (opts.ask_words)
		if (const int status = ask_words(opts); status != 0)
			return status;
	std::int64_t seconds = 0;
	if (!draw_time(opts, seconds))
		return 1;
	const composed_draw draw = compose_draw(opts, seconds, suite);
	// Notes are complaints printed even when the draw succeeds.
	for (const std::string &note : draw.notes)
		cli::complain(program, "%s", note.c_str());
	// Status 1 from compose_draw is a failure and exits with 1. Any other error is blamed on the
	// command line, exit 2.
	if (draw.status == 1) {
		cli::complain(program, "%s", draw.error.c_str());
		return 1;
	}
	if (!draw.error.empty())
		return cli::usage_error(program, draw.error, _(usage));
	// A composed draw without a picture is written as its text alone, with no terminal checks.
	if (!draw.picture)
		return write_out(draw.text);
	return show_draw(draw, opts);
}

} // namespace

int run_command(int argc, char **argv)
{
	parsed_options parsed = parse_options(argc, argv);
	// A parse error stops before any file is read or any action is taken.
	if (!parsed.error.empty())
		return cli::usage_error(program, parsed.error, _(usage));
	switch (parsed.opts.what) {
	case action::help:
		// Help is the translated usage line, a newline, then the translated help text.
		return write_out(std::string(_(usage)) + "\n" + _(help_text));
	case action::version:
		return write_out(cli::version_text(program));
	case action::play:
	// Play and odds both go on to run_draw; draw_time tells them apart.
	case action::odds:
		break;
	}
	// Only run_draw is guarded: out of memory and cryptography failures become exit 1, and any
	// other exception is left to propagate.
	try {
		return run_draw(parsed.opts);
	} catch (const std::bad_alloc &) {
		cli::complain(program, "%s", _("memory exhausted"));
		return 1;
	} catch (const crypto::failure &error) {
		cli::complain(program, "%s", error.what());
		return 1;
	}
}

} // namespace play
