#include "options.hpp"

#include "labels.hpp"
#include "shape.hpp"

#include <cli/cli.hpp>
#include <cli/when.hpp>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>

namespace play {

namespace {

enum long_only : int {
	at_option = 256,
	odds_option,
	no_animate_option,
	ascii_option,
	color_option,
	json_option,
};

constexpr std::array<option, 15> long_options = {{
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
        {"odds", no_argument, nullptr, odds_option},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
}};

// A whole number from low to high, or nothing.
std::optional<int> whole_number(const char *text, int low, int high)
{
	if (*text < '0' || *text > '9')
		return std::nullopt;
	errno = 0;
	char *end = nullptr;
	const long value = std::strtol(text, &end, 10);
	if (errno != 0 || *end != '\0' || value < low || value > high)
		return std::nullopt;
	return static_cast<int>(value);
}

// Percentage points for --fair: a plain decimal above 0 and at most 100.
std::optional<double> points(const char *text)
{
	if ((*text < '0' || *text > '9') && *text != '.')
		return std::nullopt;
	errno = 0;
	char *end = nullptr;
	const double value = std::strtod(text, &end);
	if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0 || value > 100)
		return std::nullopt;
	return value;
}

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
	case odds_option:
		opts.what = action::odds;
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

// Takes one option with its value; returns what is wrong, or empty.
std::string take_option(options &opts, int code, const char *value)
{
	switch (code) {
	case 'o':
		opts.outcomes.emplace_back(value);
		return {};
	case 'O':
		opts.outcomes_file = value;
		return {};
	case 'n':
		opts.names_file = value;
		return {};
	case 'r': {
		const std::optional<int> rows = whole_number(value, min_rows, max_rows);
		if (!rows)
			return "invalid number of rows " + cli::quote(value) + ": expected " +
			       std::to_string(min_rows) + " to " + std::to_string(max_rows);
		opts.rows = *rows;
		return {};
	}
	case 'f': {
		const std::optional<double> pp = value != nullptr ? points(value) : default_fair_points;
		if (!pp)
			return "invalid fairness " + cli::quote(value) +
			       ": expected percentage points above 0, at most 100";
		opts.fair_points = *pp;
		opts.fair_text = value != nullptr ? value : "1";
		return {};
	}
	case at_option: {
		const cli::parsed_time when = cli::parse_time(value);
		if (!when.error.empty())
			return "invalid time " + cli::quote(value) + ": " + when.error;
		opts.at = when.seconds;
		return {};
	}
	case color_option: {
		const std::optional<colour_choice> choice =
		        value != nullptr ? colour_named(value) : colour_choice::always;
		if (!choice)
			return "invalid colour choice " + cli::quote(value) + ": expected auto, always or never";
		opts.colour = *choice;
		return {};
	}
	default:
		return take_flag(opts, code) ? std::string() : "unknown option";
	}
}

// Where options cannot go together; returns what is wrong, or empty.
std::string conflicts(const options &opts, int operands)
{
	if (opts.rows != 0 && opts.fair_points)
		return "--rows and --fair cannot be used together";
	if (opts.outcomes_file && !opts.outcomes.empty())
		return "--outcome and --outcomes-from cannot be used together";
	if (opts.names_file && operands > 0)
		return "names come either as operands or from --names-from, not both";
	if (opts.names_file && opts.outcomes_file && *opts.names_file == "-" && *opts.outcomes_file == "-")
		return "names and outcomes cannot both come from standard input";
	if (opts.json && opts.what == action::odds)
		return "--json and --odds cannot be used together";
	return {};
}

} // namespace

parsed_options parse_options(int argc, char **argv)
{
	parsed_options result;
	options &opts = result.opts;
	// Options may follow the names, as with other GNU tools; a name that
	// begins with a dash comes after --.
	cli::option_reader reader(argc, argv, ":o:O:n:r:f::ahV", long_options.data());
	for (int code = 0; (code = reader.next()) != -1;) {
		if (code == '?') {
			result.error = reader.error();
			return result;
		}
		if (std::string error = take_option(opts, code, optarg); !error.empty()) {
			result.error = std::move(error);
			return result;
		}
	}
	if (opts.what == action::help || opts.what == action::version)
		return result;
	const int first = cli::option_reader::operands();
	for (int i = first; i < argc; ++i)
		opts.names.emplace_back(argv[i]);
	result.error = conflicts(opts, argc - first);
	return result;
}

} // namespace play
