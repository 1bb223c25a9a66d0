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
			return "invalid number of rows " + cli::quote(value) + ": expected 1 to 10000";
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

// The lines of a file, without their line ends; empty lines are left out.
std::string read_lines(const std::string &path, std::vector<std::string> &lines)
{
	const bool standard_input = path == "-";
	std::FILE *file = standard_input ? stdin : std::fopen(path.c_str(), "re");
	if (file == nullptr)
		return "cannot open " + cli::quote(path) + ": " + std::strerror(errno);
	std::string line;
	std::array<char, 4096> buffer{};
	const auto keep = [&lines](std::string &text) {
		if (!text.empty() && text.back() == '\r')
			text.pop_back();
		if (!text.empty())
			lines.push_back(text);
		text.clear();
	};
	std::size_t n = 0;
	while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
		for (std::size_t i = 0; i < n; ++i) {
			if (buffer[i] == '\n')
				keep(line);
			else
				line += buffer[i];
		}
	}
	keep(line);
	const bool failed = std::ferror(file) != 0;
	const int error = errno;
	if (!standard_input)
		std::fclose(file);
	if (failed)
		return "cannot read " + cli::quote(path) + ": " + std::strerror(error);
	return {};
}

// Checks each label; returns what is wrong with the first bad one, or empty.
std::string check_labels(const std::vector<std::string> &labels, const char *kind)
{
	for (const std::string &label : labels)
		if (const std::string fault = label_fault(label); !fault.empty())
			return std::string("invalid ") + kind + " " + cli::quote(label) + ": " + fault;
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

std::string load_labels(options &opts)
{
	if (opts.names_file)
		if (std::string error = read_lines(*opts.names_file, opts.names); !error.empty())
			return error;
	if (opts.outcomes_file)
		if (std::string error = read_lines(*opts.outcomes_file, opts.outcomes); !error.empty())
			return error;
	if (opts.names.empty())
		return "no names given";
	if (opts.names.size() < static_cast<std::size_t>(min_posts))
		return "only one name given, " + cli::quote(opts.names.front()) + ": a ladder needs 2 to 50";
	if (opts.names.size() > static_cast<std::size_t>(max_posts))
		return std::to_string(opts.names.size()) + " names given: a ladder takes 2 to 50";
	if (std::string error = check_labels(opts.names, "name"); !error.empty())
		return error;
	if (std::string error = check_labels(opts.outcomes, "outcome"); !error.empty())
		return error;
	if (opts.outcomes.size() > opts.names.size())
		return std::to_string(opts.outcomes.size()) + " outcomes for " + std::to_string(opts.names.size()) +
		       " names: give at most one outcome per name";
	return {};
}

std::string shell_word(std::string_view text)
{
	constexpr std::string_view safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-";
	if (!text.empty() && text.find_first_not_of(safe) == std::string_view::npos)
		return std::string(text);
	std::string word = "'";
	for (const char c : text) {
		if (c == '\'')
			word += "'\\''";
		else
			word += c;
	}
	return word + "'";
}

} // namespace play
