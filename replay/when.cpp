/*
 * Turns a TIME operand into seconds since 1970-01-01 00:00:00 UTC, or into a message saying why it
 * cannot. parse_time picks the form by its look: an @ prefix, or no dash at index 4, means a
 * signed count read by parse_seconds, and a dash there means an ISO 8601 date and time read by
 * parse_date_time. That reader takes every fixed-width field with take_digits and take, then the
 * offset, then checks the ranges and counts days with days_from_civil.
 */
#include "when.hpp"

#include <array>
#include <limits>
#include <optional>

namespace replay {

namespace {

constexpr std::string_view expected_forms =
        "expected seconds since 1970-01-01 00:00:00 UTC, or a date and time such as 2026-12-14T12:00:03Z";

// A failure is told by its nonempty message; its seconds are 0.
parsed_time failure(std::string message)
{
	return {0, std::move(message)};
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Takes exactly n digits from the front of text.
std::optional<int> take_digits(std::string_view &text, std::size_t n)
{
	if (text.size() < n)
		return std::nullopt;
	int value = 0;
	for (std::size_t i = 0; i < n; ++i) {
		if (!is_digit(text[i]))
			return std::nullopt;
		value = value * 10 + (text[i] - '0');
	}
	// Text is consumed only when all n characters are digits.
	text.remove_prefix(n);
	return value;
}

// Consumes one character when it is any of one_of; false, consuming nothing, on empty text.
bool take(std::string_view &text, std::string_view one_of)
{
	if (text.empty() || one_of.find(text.front()) == std::string_view::npos)
		return false;
	text.remove_prefix(1);
	return true;
}

bool is_leap(std::int64_t year)
{
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(std::int64_t year, int month)
{
	constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	return month == 2 && is_leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar,
// counted in whole 400-year eras, which all have the same length.
std::int64_t days_from_civil(std::int64_t year, int month, int day)
{
	// Counting years from March puts February and its leap day at a year's end, so the day of the
	// year needs no leap test: December 14 gives shifted month 9, (153*9+2)/5 = 275 days before
	// it, day of year 288.
	year -= month <= 2 ? 1 : 0;
	// Floor division, so a negative year falls in the era before zero rather than in era 0.
	const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
	const std::int64_t year_of_era = year - era * 400;
	const int shifted_month = month > 2 ? month - 3 : month + 9;
	const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
	const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
	// An era is 146097 days, and 719468 is this same count for 1970-01-01, which therefore becomes
	// day 0. For 2026-12-14: era 5, year of era 26, day of era 9784, so 730485 + 9784 - 719468 =
	// 20801.
	return era * 146097 + day_of_era - 719468;
}

parsed_time parse_seconds(std::string_view text)
{
	bool negative = false;
	if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
		negative = text.front() == '-';
		text.remove_prefix(1);
	}
	if (text.empty())
		return failure(std::string(expected_forms));
	// Gathered as a negative number, whose range reaches one further.
	std::int64_t value = 0;
	constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
	for (const char c : text) {
		if (!is_digit(c))
			return failure(std::string(expected_forms));
		const int digit = c - '0';
		// Refuses before value*10 - digit could pass the lowest value; the division truncates
		// toward zero, rounding the bound up. With value -922337203685477580, digit 8 reaches the
		// lowest value itself and digit 9 is refused.
		if (value < (lowest + digit) / 10)
			return failure("the number of seconds is out of range");
		value = value * 10 - digit;
	}
	// Only a minus sign may reach the lowest value, since its negation does not fit:
	// "9223372036854775808" unsigned is out of range.
	if (!negative && value == lowest)
		return failure("the number of seconds is out of range");
	return {negative ? value : -value, {}};
}

parsed_time parse_date_time(std::string_view text)
{
	const auto year = take_digits(text, 4);
	const bool dash1 = take(text, "-");
	const auto month = take_digits(text, 2);
	const bool dash2 = take(text, "-");
	const auto day = take_digits(text, 2);
	const bool separator = take(text, "Tt ");
	const auto hour = take_digits(text, 2);
	const bool colon1 = take(text, ":");
	const auto minute = take_digits(text, 2);
	const bool colon2 = take(text, ":");
	const auto second = take_digits(text, 2);
	// Every field is taken before any is checked, so one message covers every malformed shape.
	if (!year || !dash1 || !month || !dash2 || !day || !separator || !hour || !colon1 || !minute || !colon2 ||
	    !second)
		return failure(std::string(expected_forms));

	int offset_minutes = 0;
	if (take(text, "Zz")) {
		// UTC itself.
	} else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
		const int sign = text.front() == '-' ? -1 : 1;
		text.remove_prefix(1);
		const auto hours = take_digits(text, 2);
		const bool colon = take(text, ":");
		// "+09" alone means +09:00 and "+0900" is read too, but a colon with nothing after it is
		// refused.
		const auto minutes = text.empty() && !colon ? std::optional<int>(0) : take_digits(text, 2);
		if (!hours || !minutes)
			return failure("the offset from UTC is not of the form +09:00");
		if (*hours > 23 || *minutes > 59)
			return failure("the offset from UTC is out of range");
		offset_minutes = sign * (*hours * 60 + *minutes);
	} else if (text.empty()) {
		return failure("no offset from UTC: add Z or an offset such as +09:00");
	}
	// Anything after the offset, or a character there that is neither Z nor a sign, is refused
	// here.
	if (!text.empty())
		return failure(std::string(expected_forms));

	// The month is checked before days_in_month indexes its table by month - 1.
	if (*month < 1 || *month > 12)
		return failure("there is no month " + std::to_string(*month));
	if (*day < 1 || *day > days_in_month(*year, *month))
		return failure("there is no day " + std::to_string(*day) + " in that month");
	// A second of 60 is refused.
	if (*hour > 23 || *minute > 59 || *second > 59)
		return failure("the time of day is out of range");
	const std::int64_t days = days_from_civil(*year, *month, *day);
	// Local time minus the offset: 2026-12-14T21:00:03+09:00 is 20801*86400 + 75603 - 32400 =
	// 1797249603.
	return {days * 86400 + std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second -
	                std::int64_t{offset_minutes} * 60,
	        {}};
}

} // namespace

parsed_time parse_time(std::string_view text)
{
	// A dash at index 4 is what a four-digit year leaves; "-1234" or "1797249603" have none there,
	// so they stay counts.
	if (text.starts_with("@"))
		return parse_seconds(text.substr(1));
	if (text.size() > 4 && text[4] == '-')
		return parse_date_time(text);
	return parse_seconds(text);
}

} // namespace replay
