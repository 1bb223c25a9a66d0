/*
 * Reads ladder-odds' command line into an options record: getopt_long, through cli::option_reader,
 * yields one option at a time, and take_option checks and stores each. The first bad option ends
 * parsing, and its translated message is returned in parsed_options.error beside the options read
 * so far. Once every option is taken, parse_options checks what the options allow only together.
 * An empty error means the options are complete.
 */
#include "options.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>

#include <array>
#include <getopt.h>
#include <string>

namespace odds {

namespace {

// Values of the long options that have no short form.
enum : int { csv_option = 256, svg_option, kernel_option };

// getopt_long needs the all-null last entry to find the table's end.
constexpr std::array<option, 9> long_options = {{
        {"from", required_argument, nullptr, 'f'},
        {"count", required_argument, nullptr, 'n'},
        {"threads", required_argument, nullptr, 'j'},
        {"csv", no_argument, nullptr, csv_option},
        {"svg", required_argument, nullptr, svg_option},
        {"kernel", required_argument, nullptr, kernel_option},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
}};

// A leading colon makes getopt_long report a missing value apart from an
// unknown option; opterr is off, so every message is the program's own.
constexpr const char *short_options = ":f:n:j:hV";

// Takes one option the reader returned into opts.  Returns what is wrong
// with it, or nothing.
std::string take_option(options &opts, int code, std::string_view value, const cli::option_reader &reader)
{
	// Options that set opts.what overwrite each other, so with -h, -V and --kernel=help the last
	// one given decides the action.
	switch (code) {
	case 'f': {
		// The limit keeps n below seed_space, so the cast to 32 bits below loses nothing.
		const auto n = cli::parse_number(value, seed_space - 1);
		if (!n)
			return cli::format(_("--from takes a seed from 0 to 4294967295, not %s"),
			                   cli::quote(value).c_str());
		opts.from = static_cast<std::uint32_t>(*n);
		return {};
	}
	case 'n': {
		const auto n = cli::parse_number(value, seed_space);
		if (!n || *n == 0)
			return cli::format(_("--count takes a number of seeds from 1 to 4294967296, not %s"),
			                   cli::quote(value).c_str());
		opts.count = *n;
		return {};
	}
	case 'j': {
		const auto n = cli::parse_number(value, max_threads);
		if (!n || *n == 0)
			return cli::format(_("--threads takes a number from 1 to %u, not %s"),
			                   static_cast<unsigned>(max_threads), cli::quote(value).c_str());
		opts.threads = static_cast<unsigned>(*n);
		return {};
	}
	case csv_option:
		opts.csv = true;
		return {};
	// A second --svg is refused rather than replacing the first, so two reports never silently
	// share one run.
	case svg_option:
		if (value.empty())
			return _("--svg needs a file name");
		if (!opts.svg_file.empty())
			return cli::format(_("--svg given twice: %s and %s"), cli::quote(opts.svg_file).c_str(),
			                   cli::quote(value).c_str());
		opts.svg_file = std::string(value);
		return {};
	case kernel_option:
		if (value == "help") {
			opts.what = options::action::list_kernels;
			return {};
		}
		opts.chosen_kernel = find_kernel(value);
		if (opts.chosen_kernel == nullptr)
			return cli::format(_("--kernel takes %s, not %s"), kernel_list().c_str(),
			                   cli::quote(value).c_str());
		return {};
	case 'h':
		opts.what = options::action::help;
		return {};
	case 'V':
		opts.what = options::action::version;
		return {};
	// Unknown options and missing values land here, told apart by the leading colon in
	// short_options.
	default:
		return reader.error();
	}
}

} // namespace

std::string kernel_list()
{
	// TRANSLATORS: joins the last two names of a list, "portable, avx2 or
	// avx512", with spaces as the language needs them.
	return kernel_names(_(" or "));
}

std::span<const option> option_table() noexcept
{
	// The span leaves out the terminating entry, so callers see only real options.
	return {long_options.data(), long_options.size() - 1};
}

parsed_options parse_options(int argc, char *const *argv)
{
	parsed_options result;
	cli::option_reader reader(argc, argv, short_options, long_options.data());
	for (int code = 0; (code = reader.next()) != -1;) {
		// Options without a value leave optarg null, so they get an empty view.
		result.error = take_option(result.opts, code, optarg != nullptr ? optarg : "", reader);
		if (!result.error.empty())
			return result;
	}
	const options &opts = result.opts;
	// The checks run in this order and only the first failing one is reported.
	if (cli::option_reader::operands() < argc)
		result.error = cli::format(_("unexpected argument %s"),
		                           cli::quote(argv[cli::option_reader::operands()]).c_str());
	else if (opts.csv && opts.svg_file == "-")
		result.error = _("--csv and --svg - both want standard output");
	else if (opts.count > seed_space - opts.from)
		result.error =
		        cli::format(_("%llu seeds from %u run past seed 4294967295"),
		                    static_cast<unsigned long long>(opts.count), static_cast<unsigned>(opts.from));
	return result;
}

} // namespace odds
