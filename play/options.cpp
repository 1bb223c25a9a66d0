/*
 * Turns the command line into an options record. parse_options feeds each option code and its
 * value to take_option, which tries the words-draw options, then its own valued options, counts
 * and flags, and stops at the first refused value, tagging it through about_option. Once all
 * options are read, the remaining operands become the names and conflicts checks the combination,
 * words_conflicts last. Help and version return before the names are taken or any conflict is
 * checked.
 */
#include "options.hpp"
#include "words.hpp"

#include "labels.hpp"
#include "shape.hpp"

#include <cli/cli.hpp>
#include <cli/when.hpp>
#include <i18n/i18n.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace play {

namespace {

// A chance cannot be more than this many points from fair.
constexpr int max_percent = 100;

// Codes start at 256, above every single-byte short option character, so a long-only option can
// never be mistaken for a short one.
enum long_only : int {
	at_option = 256,
	odds_option,
	no_animate_option,
	ascii_option,
	color_option,
	json_option,
	words_option,
	commit_option,
	reveal_option,
	withdraw_option,
	reveals_option,
	shuffle_option,
	winners_option,
	order_option,
	round_option,
	silent_option,
	deadline_option,
};

// Twenty-six options plus the all-null entry that ends the table, hence 27 elements; --fair and
// --color take an optional value, which reaches take_option as a null pointer when left out.
constexpr std::array<option, 27> long_options = {{
        {"outcome", required_argument, nullptr, 'o'},
        {"outcomes-from", required_argument, nullptr, 'O'},
        {"names-from", required_argument, nullptr, 'n'},
        {"rows", required_argument, nullptr, 'r'},
        {"fair", optional_argument, nullptr, 'f'},
        {"at", required_argument, nullptr, at_option},
        {"all", no_argument, nullptr, 'a'},
        {"no-animate", no_argument, nullptr, no_animate_option},
        {"ascii", no_argument, nullptr, ascii_option},
        {"color", optional_argument, nullptr, color_option},
        {"json", no_argument, nullptr, json_option},
        {"word", required_argument, nullptr, 'w'},
        {"words", no_argument, nullptr, words_option},
        {"commit", required_argument, nullptr, commit_option},
        {"reveal", required_argument, nullptr, reveal_option},
        {"withdraw", required_argument, nullptr, withdraw_option},
        {"reveals", required_argument, nullptr, reveals_option},
        {"round", required_argument, nullptr, round_option},
        {"silent", required_argument, nullptr, silent_option},
        {"deadline", required_argument, nullptr, deadline_option},
        {"odds", no_argument, nullptr, odds_option},
        {"shuffle", no_argument, nullptr, shuffle_option},
        {"winners", required_argument, nullptr, winners_option},
        {"order", no_argument, nullptr, order_option},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
}};

// A whole number from low to high, in decimal, or nothing.
std::optional<int> whole_number(const char *text, int low, int high)
{
	// The upper bound goes to the parser; the lower one is checked afterwards, so
	// whole_number("1", 2, 10) yields nothing.
	const std::optional<std::uint64_t> value =
	        cli::parse_number(text, static_cast<std::uint64_t>(high), cli::radix::decimal);
	if (!value || *value < static_cast<std::uint64_t>(low))
		return std::nullopt;
	return static_cast<int>(*value);
}

// Percentage points for --fair: a plain decimal (digits and at most one
// point; no sign, exponent or hexadecimal) above 0 and at most 100.  Sets
// the value, or returns what is wrong.
std::string read_points(std::string_view text, double &points)
{
	// Only digits and dots, at least one digit and at most one dot: ".5" and "5." pass, while ".",
	// "1e3", "-1" and "0x1" are refused here.
	const bool plain = text.find_first_not_of("0123456789.") == std::string_view::npos &&
	                   text.find_first_of("0123456789") != std::string_view::npos &&
	                   std::count(text.begin(), text.end(), '.') <= 1;
	if (!plain)
		return cli::format(_("expected percentage points above 0, at most %d, as a plain decimal such as 0.5"),
		                   max_percent);
	// strtod needs a NUL-terminated string, which a string_view need not be, so the text is copied
	// first.
	const std::string digits(text);
	// Cleared so that any ERANGE seen next comes from this strtod call alone.
	errno = 0;
	points = std::strtod(digits.c_str(), nullptr);
	// Digits that are not all zeros but read as nothing, or as less than
	// the smallest normal double, are too small to work with.
	if (errno == ERANGE && text.find_first_of("123456789") != std::string_view::npos)
		return _("it is too small to tell from 0");
	// All-zero digits such as "0.000" read as 0 and are refused here, as is "100.5".
	if (points <= 0 || points > max_percent)
		return cli::format(_("expected percentage points above 0, at most %d"), max_percent);
	return {};
}

// Exact, case-sensitive words; "Auto" or "" give nothing, and take_option reports that.
std::optional<colour_choice> colour_named(std::string_view word)
{
	if (word == "auto")
		return colour_choice::automatic;
	if (word == "always")
		return colour_choice::always;
	if (word == "never")
		return colour_choice::never;
	return std::nullopt;
}

// Takes one option without a value; returns whether it was one.
bool take_flag(options &opts, int code)
{
	// --odds, --help and --version all set opts.what, so the last of them on the command line
	// wins.
	switch (code) {
	case 'a':
		opts.all = true;
		return true;
	case no_animate_option:
		opts.animate = false;
		return true;
	case ascii_option:
		opts.ascii = true;
		return true;
	case json_option:
		opts.json = true;
		return true;
	case words_option:
		opts.ask_words = true;
		return true;
	case odds_option:
		opts.what = action::odds;
		return true;
	case shuffle_option:
		opts.shuffle = true;
		return true;
	case order_option:
		opts.order = true;
		return true;
	case 'h':
		opts.what = action::help;
		return true;
	case 'V':
		opts.what = action::version;
		return true;
	default:
		return false;
	}
}

// Takes one option whose value is a count; returns what is wrong, or empty.
std::string take_count(options &opts, int code, const char *value)
{
	// Called only for -r and --winners; any other code would be read as a row count.
	if (code == winners_option) {
		const std::optional<int> winners = whole_number(value, 1, max_posts - 1);
		if (!winners)
			return cli::format(_("invalid number of winners %s: expected 1 to %d"),
			                   cli::quote(value).c_str(), max_posts - 1);
		opts.winners = *winners;
		return {};
	}
	// Rows must lie from min_rows to max_rows inclusive; "0" or a number past max_rows is refused
	// with both bounds in the message.
	const std::optional<int> rows = whole_number(value, min_rows, max_rows);
	if (!rows)
		return cli::format(_("invalid number of rows %s: expected %d to %d"), cli::quote(value).c_str(),
		                   min_rows, max_rows);
	opts.rows = *rows;
	return {};
}

// Takes one option with its value; returns what is wrong, or empty.
// Takes an option of a words draw: what is wrong with its value, or
// empty; nothing when the option is another.
std::optional<std::string> take_words_option(options &opts, int code, const char *value)
{
	// An empty string means the option was taken and its value is fine, a non-empty one is its
	// fault, and nothing means another option, which take_option then handles itself.
	switch (code) {
	case 'w':
		// Each --word appends, so a repeated --word collects several words in command-line order.
		opts.words.emplace_back(value);
		return std::string();
	case commit_option:
		opts.commit_name = value;
		return std::string();
	case reveal_option:
		opts.reveal_file = value;
		return std::string();
	case withdraw_option:
		opts.withdraw_file = value;
		return std::string();
	case reveals_option:
		opts.reveals_file = value;
		return std::string();
	case silent_option:
		opts.silent = value;
		return std::string();
	case deadline_option: {
		// The cap of max_deadline / 60 minutes keeps minutes times 60 within max_deadline, and it
		// also keeps the cast to int below in range.
		const std::optional<std::uint64_t> minutes =
		        cli::parse_number(value, play::max_deadline / 60, cli::radix::decimal);
		if (!minutes || *minutes < 1)
			return cli::format(_("invalid deadline %s: give 1 to %d minutes"), cli::quote(value).c_str(),
			                   play::max_deadline / 60);
		opts.deadline_minutes = static_cast<int>(*minutes);
		return std::string();
	}
	case round_option:
		// An empty round name is refused here, since only the value's first byte is checked for
		// the terminator.
		if (*value == '\0')
			return std::string(_("--round needs the round's name"));
		opts.round = value;
		return std::string();
	default:
		return std::nullopt;
	}
}

// Words-draw options are tried first, then the valued options below, then the flags; "unknown
// option" is returned only when none of them takes the code.
std::string take_option(options &opts, int code, const char *value)
{
	if (std::optional<std::string> taken = take_words_option(opts, code, value))
		return std::move(*taken);
	switch (code) {
	case 'r':
	case winners_option:
		return take_count(opts, code, value);
	case 'o':
		opts.outcomes.emplace_back(value);
		return {};
	case 'O':
		opts.outcomes_file = value;
		return {};
	case 'n':
		opts.names_file = value;
		return {};
	case 'f': {
		// The default applies when -f or --fair comes without a value; fair_text keeps the value
		// as typed, or "1" when none was given.
		double points = default_fair_points;
		if (value != nullptr)
			if (const std::string fault = read_points(value, points); !fault.empty())
				return cli::format(_("invalid fairness %s: %s"), cli::quote(value).c_str(),
				                   fault.c_str());
		opts.fair_points = points;
		opts.fair_text = value != nullptr ? value : "1";
		return {};
	}
	case at_option: {
		const cli::parsed_time when = cli::parse_time(value);
		if (!when.error.empty())
			return cli::format(_("invalid time %s: %s"), cli::quote(value).c_str(), when.error.c_str());
		opts.at = when.seconds;
		return {};
	}
	case color_option: {
		// A bare --color means always.
		const std::optional<colour_choice> choice =
		        value != nullptr ? colour_named(value) : colour_choice::always;
		if (!choice)
			return cli::format(_("invalid colour choice %s: expected auto, always or never"),
			                   cli::quote(value).c_str());
		opts.colour = *choice;
		return {};
	}
	default:
		return take_flag(opts, code) ? std::string() : _("unknown option");
	}
}

// Where the options of a words draw cannot go with others; returns what is
// wrong, or empty.
std::string words_conflicts(const options &opts)
{
	// None of these rules applies unless words_draw() reports a words draw.
	if (!opts.words_draw())
		return {};
	if (opts.at)
		return _("--at cannot be used in a words draw: the words are its seed");
	if (opts.what == action::odds)
		return _("--odds draws nothing, so it takes no words");
	// --word counts as a way of its own only without --commit, since --commit takes the committing
	// player's --word: "--commit X --word W" is one way, while "--word W --words" is two and
	// refused.
	const int ways =
	        static_cast<int>(!opts.words.empty() && !opts.commit_name) + static_cast<int>(opts.ask_words) +
	        static_cast<int>(opts.reveals_file.has_value()) + static_cast<int>(opts.commit_name.has_value()) +
	        static_cast<int>(opts.reveal_file.has_value()) + static_cast<int>(opts.withdraw_file.has_value());
	if (ways > 1)
		return _(
		        "--word, --words, --commit, --reveal, --withdraw and --reveals are ways to one words draw: use "
		        "one");
	// A secret line from --reveal or --withdraw already holds the word, so a --word or a --json
	// beside it is refused.
	if ((opts.reveal_file || opts.withdraw_file) && (!opts.words.empty() || opts.json))
		return _("--reveal and --withdraw take no --word and no --json: the word is in the secret line");
	if (opts.commit_name && opts.words.size() > 1)
		return _("--commit takes at most one --word, the committing player's");
	if (opts.commit_name && opts.json)
		return _("--commit and --json cannot be used together");
	// "-" names standard input, which can feed only one of the reveals and the names or outcomes.
	const auto from_stdin = [](const std::optional<std::string> &file) { return file && *file == "-"; };
	if ((from_stdin(opts.reveals_file) || from_stdin(opts.reveal_file) || from_stdin(opts.withdraw_file)) &&
	    (from_stdin(opts.names_file) || from_stdin(opts.outcomes_file)))
		return _("the reveals and the names or outcomes cannot all come from standard input");
	return {};
}

// Where options cannot go together; returns what is wrong, or empty.
std::string conflicts(const options &opts, int operands)
{
	// Checks run in this order and the first clash found is the only one reported.
	if (opts.rows != 0 && opts.fair_points)
		return _("--rows and --fair cannot be used together");
	if (opts.outcomes_file && !opts.outcomes.empty())
		return _("--outcome and --outcomes-from cannot be used together");
	if (opts.names_file && operands > 0)
		return _("names come either as operands or from --names-from, not both");
	if (opts.names_file && opts.outcomes_file && *opts.names_file == "-" && *opts.outcomes_file == "-")
		return _("names and outcomes cannot both come from standard input");
	if (opts.json && opts.what == action::odds)
		return _("--json and --odds cannot be used together");
	// --outcome and --outcomes-from count as one way here; using both is refused separately just
	// above.
	const int presets = static_cast<int>(opts.winners > 0) + static_cast<int>(opts.order) +
	                    static_cast<int>(!opts.outcomes.empty() || opts.outcomes_file.has_value());
	if (presets > 1)
		return _("--outcome, --outcomes-from, --winners and --order are ways to give the outcomes: use one");
	return words_conflicts(opts);
}

// What an option's refused value is about.
fault_about about_option(int code)
{
	// A refused --winners value is about the outcomes, since winners is one way of giving them;
	// codes not listed here give nothing.
	switch (code) {
	case 'r':
		return fault_about::rows;
	case winners_option:
		return fault_about::outcomes;
	case 'f':
		return fault_about::fairness;
	case at_option:
		return fault_about::time;
	case round_option:
		return fault_about::round;
	default:
		return fault_about::nothing;
	}
}

} // namespace

// The fixed English tag for each topic; fault_about::nothing gives an empty string.
const char *fault_name(fault_about about) noexcept
{
	switch (about) {
	case fault_about::names:
		return "names";
	case fault_about::outcomes:
		return "outcomes";
	case fault_about::rows:
		return "rows";
	case fault_about::fairness:
		return "fairness";
	case fault_about::time:
		return "time";
	case fault_about::words:
		return "words";
	case fault_about::round:
		return "round";
	case fault_about::nothing:
		break;
	}
	return "";
}

parsed_options parse_options(int argc, char **argv)
{
	parsed_options result;
	options &opts = result.opts;
	// Options may follow the names, as with other GNU tools; a name that
	// begins with a dash comes after --.
	cli::option_reader reader(argc, argv, ":o:O:n:r:f::w:ahV", long_options.data());
	// The reader returns -1 once the options are done; options may stand after names, as its
	// comment above says.
	for (int code = 0; (code = reader.next()) != -1;) {
		// A '?' from the reader carries its own message and leaves result.about at its default.
		if (code == '?') {
			result.error = reader.error();
			return result;
		}
		// optarg holds the current option's value, or null for options without one.
		if (std::string error = take_option(opts, code, optarg); !error.empty()) {
			result.error = std::move(error);
			result.about = about_option(code);
			return result;
		}
	}
	// Help and version skip the operands and the conflict checks, so they work whatever else was
	// given.
	if (opts.what == action::help || opts.what == action::version)
		return result;
	// Everything from the reader's first operand index onward is a name, dashes included once they
	// follow --.
	const int first = cli::option_reader::operands();
	for (int i = first; i < argc; ++i)
		opts.names.emplace_back(argv[i]);
	result.error = conflicts(opts, argc - first);
	// When several ways of giving outcomes were used and a conflict was found, the fault is tagged
	// as being about the outcomes.
	const int presets = static_cast<int>(opts.winners > 0) + static_cast<int>(opts.order) +
	                    static_cast<int>(!opts.outcomes.empty() || opts.outcomes_file.has_value());
	if (!result.error.empty() && presets > 1)
		result.about = fault_about::outcomes;
	return result;
}

} // namespace play
