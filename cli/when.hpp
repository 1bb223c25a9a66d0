// The times the companions understand: seconds since the epoch, as date -d
// takes them, or an ISO 8601 date and time with its offset from UTC.
#ifndef LADDER_CLI_WHEN_HPP
#define LADDER_CLI_WHEN_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

struct parsed_time {
	std::int64_t seconds = 0; // since 1970-01-01 00:00:00 UTC
	std::string error;        // why the text is no time, or empty
};

// Reads "1797249603", "@1797249603", "@-1", or "2026-12-14T12:00:03Z" and
// "2026-12-14T21:00:03+09:00" (also +0900 and +09).
parsed_time parse_time(std::string_view text);

// Writes a time the way parse_time reads it back: "2026-12-14T12:00:03Z",
// or "@-62167219201" outside the years 0000 to 9999.
std::string format_time(std::int64_t seconds);

} // namespace cli

#endif
