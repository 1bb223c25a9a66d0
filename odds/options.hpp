// The command line of ladder-odds.
#ifndef LADDER_ODDS_OPTIONS_HPP
#define LADDER_ODDS_OPTIONS_HPP

#include <i18n/i18n.hpp>
#include <odds/sweep/kernels.hpp>
#include <odds/sweep/sweep.hpp>

#include <cstdint>
#include <getopt.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace odds {

inline constexpr const char *usage = N_("usage: ladder-odds [-f SEED] [-n COUNT] [-j THREADS] [--csv] [--svg FILE]\n"
                                        "                   [--kernel NAME]\n");

// The kernels' names for messages, in the reader's language.
std::string kernel_list();

struct options {
	enum class action { sweep, help, version, list_kernels };
	action what = action::sweep;
	std::uint32_t from = 0;
	std::uint64_t count = 0; // every seed from `from` to the last one when 0
	unsigned threads = 0;    // every CPU the process may run on when 0
	bool csv = false;
	std::string svg_file;                  // no heat map when empty; "-" is standard output
	const kernel *chosen_kernel = nullptr; // the fastest this processor runs when null

	// The number of seeds to sweep, with the default filled in.
	[[nodiscard]] std::uint64_t seeds() const noexcept { return count != 0 ? count : seed_space - from; }
};

struct parsed_options {
	options opts;
	std::string error; // what is wrong with the command line, or empty
};

// The long options, as getopt_long reads them, without the closing entry.
std::span<const option> option_table() noexcept;

// Reads the command line with getopt_long: long options may be abbreviated
// while they stay unambiguous, and take their value after = or as the next
// argument.
parsed_options parse_options(int argc, char *const *argv);

} // namespace odds

#endif
