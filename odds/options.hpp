// The command line of ladder-odds.
#ifndef LADDER_ODDS_OPTIONS_HPP
#define LADDER_ODDS_OPTIONS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace odds {

inline constexpr std::uint64_t seed_space = std::uint64_t{1} << 32;
inline constexpr unsigned max_threads = 4096;

inline constexpr std::string_view usage =
        "usage: ladder-odds [--from SEED] [--count N] [--threads N] [--csv] [--svg FILE]\n";

struct options {
	enum class action { sweep, help, version };
	action what = action::sweep;
	std::uint32_t from = 0;
	std::uint64_t count = 0; // every seed from `from` to the last one when 0
	unsigned threads = 0;    // every hardware thread when 0
	bool csv = false;
	std::string svg_file; // no heat map when empty

	// The number of seeds to sweep, with the default filled in.
	[[nodiscard]] std::uint64_t seeds() const noexcept { return count != 0 ? count : seed_space - from; }
};

struct parsed_options {
	options opts;
	std::string error; // what is wrong with the command line, or empty
};

// Reads a number in decimal or in hexadecimal after 0x, up to max.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) noexcept;

parsed_options parse_options(int argc, const char *const *argv);

} // namespace odds

#endif
