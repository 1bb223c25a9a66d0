// The times ladder-replay and ladder-play --at read, and the seeds they
// give.  The expected seconds come from GNU date (date -u -d TIME +%s), not
// from this code.
#include <cli/when.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(when, time_forms_to_seconds_and_seeds)
{
	struct time_case {
		const char *text;
		std::int64_t seconds;
		std::uint32_t seed;
	};
	// Plain numbers and numbers after @ are seconds, and after @ a sign may lead; the seed is the
	// low 32 bits of the seconds, so -1 gives 0xFFFF'FFFF and 4294967301 gives 5. Dates need an
	// offset from UTC written as Z, +hh:mm, +hhmm or +hh, and may use T, a space or lower case:
	// 21:00:03+09:00 is 12:00:03Z.
	const time_case cases[] = {
	        {"0", 0, 0},
	        {"1797249603", 1797249603, 1797249603U},
	        {"@1797249603", 1797249603, 1797249603U},
	        {"@-1", -1, 0xFFFF'FFFFU}, // what a failing clock gives ladder
	        {"4294967296", 4294967296, 0},
	        {"@4294967301", 4294967301, 5},
	        {"@+7", 7, 7},
	        {"@9223372036854775807", INT64_MAX, 0xFFFF'FFFFU},
	        {"@-9223372036854775808", INT64_MIN, 0},
	        {"1970-01-01T00:00:00Z", 0, 0},
	        {"2026-12-14T12:00:03Z", 1797249603, 1797249603U},
	        {"2026-12-14T21:00:03+09:00", 1797249603, 1797249603U},
	        {"2026-12-14T21:00:03+0900", 1797249603, 1797249603U},
	        {"2026-12-14T21:00:03+09", 1797249603, 1797249603U},
	        {"2026-12-14t12:00:03z", 1797249603, 1797249603U},
	        {"2026-12-14 12:00:03Z", 1797249603, 1797249603U},
	        {"2024-07-01T12:30:00-05:30", 1719856800, 1719856800U},
	        {"2000-02-29T23:59:59Z", 951868799, 951868799U},
	        {"1969-12-31T23:59:59Z", -1, 0xFFFF'FFFFU},
	        {"1900-03-01T00:00:00Z", -2203891200, static_cast<std::uint32_t>(-2203891200)},
	        {"2106-02-07T06:28:16Z", 4294967296, 0}, // the seed wraps
	        {"0001-01-01T00:00:00Z", -62135596800, static_cast<std::uint32_t>(-62135596800)},
	        {"9999-12-31T23:59:59Z", 253402300799, static_cast<std::uint32_t>(253402300799)},
	};
	for (const time_case &c : cases) {
		const cli::parsed_time t = cli::parse_time(c.text);
		// An empty error means the text parsed.
		EXPECT_EQ(t.error, "") << c.text;
		EXPECT_EQ(t.seconds, c.seconds) << c.text;
		// The seed comes from the parsed seconds, not from the text.
		EXPECT_EQ(ladder::seed_from_clock(t.seconds), c.seed) << c.text;
	}
}

TEST(when, bad_times_say_what_is_wrong)
{
	const std::string forms = "expected seconds since 1970-01-01 00:00:00 UTC, or a date and time such as "
	                          "2026-12-14T12:00:03Z";
	struct bad_case {
		const char *text;
		std::string error;
	};
	// Text that fits no form, even with a leading space or a time without seconds, gets the one
	// message naming the forms; text that fits a form but holds a bad value gets a message saying
	// which value. 9223372036854775808 is one past INT64_MAX, 1900 is no leap year while 2000 is,
	// and a 60th second is refused.
	const bad_case cases[] = {
	        {"", forms},
	        {"@", forms},
	        {"12abc", forms},
	        {"1.5", forms},
	        {"@--1", forms},
	        {" 1", forms},
	        {"9223372036854775808", "the number of seconds is out of range"},
	        {"@-9223372036854775809", "the number of seconds is out of range"},
	        {"2026-12-14", forms},
	        {"2026-12-14T12:00Z", forms},
	        {"2026-12-14T12:00:03", "no offset from UTC: add Z or an offset such as +09:00"},
	        {"2026-12-14T12:00:03.5Z", forms},
	        {"2026-12-14T12:00:03Zjunk", forms},
	        {"2026-13-01T00:00:00Z", "there is no month 13"},
	        {"2026-00-01T00:00:00Z", "there is no month 0"},
	        {"2026-02-29T00:00:00Z", "there is no day 29 in that month"},
	        {"1900-02-29T00:00:00Z", "there is no day 29 in that month"},
	        {"2026-04-31T00:00:00Z", "there is no day 31 in that month"},
	        {"2026-12-14T25:00:00Z", "the time of day is out of range"},
	        {"2026-12-14T12:60:00Z", "the time of day is out of range"},
	        {"2026-12-14T12:00:60Z", "the time of day is out of range"},
	        {"2026-12-14T12:00:00+24:00", "the offset from UTC is out of range"},
	        {"2026-12-14T12:00:00+09:60", "the offset from UTC is out of range"},
	        {"2026-12-14T12:00:00+9", "the offset from UTC is not of the form +09:00"},
	        {"2026-12-14T12:00:00+09:", "the offset from UTC is not of the form +09:00"},
	};
	for (const bad_case &c : cases)
		EXPECT_EQ(cli::parse_time(c.text).error, c.error) << "'" << c.text << "'";
}

// The audit line of ladder-play writes its time with format_time; every
// time must read back as the same second.
TEST(when, written_times_read_back)
{
	struct written_case {
		std::int64_t seconds;
		const char *text;
	};
	// Years 0000 to 9999 are written as a date in UTC; seconds outside them, such as 253402300800,
	// one past 9999-12-31T23:59:59Z, are written as @ and the number.
	const written_case cases[] = {
	        {0, "1970-01-01T00:00:00Z"},
	        {-1, "1969-12-31T23:59:59Z"},
	        {1797249603, "2026-12-14T12:00:03Z"},
	        {951868799, "2000-02-29T23:59:59Z"},
	        {-2203891200, "1900-03-01T00:00:00Z"},
	        {-62167219200, "0000-01-01T00:00:00Z"},
	        {253402300799, "9999-12-31T23:59:59Z"},
	        {253402300800, "@253402300800"},
	        {-62167219201, "@-62167219201"},
	        {INT64_MAX, "@9223372036854775807"},
	        {INT64_MIN, "@-9223372036854775808"},
	};
	for (const written_case &c : cases) {
		EXPECT_EQ(cli::format_time(c.seconds), c.text) << c.seconds;
		// parse_time must read back every text format_time writes, year 0000 and both ends of
		// int64 included.
		EXPECT_EQ(cli::parse_time(cli::format_time(c.seconds)).seconds, c.seconds) << c.seconds;
	}
}

} // namespace
