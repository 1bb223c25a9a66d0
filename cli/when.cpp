/*
 * Reads and writes the times the companions take on their command lines. parse_time sends text
 * starting with @, or with no dash at index 4, to parse_seconds, and dated text to
 * parse_date_time. parse_date_time takes each field in a fixed order, then an offset, then checks
 * ranges and counts days with days_from_civil. format_time goes the other way through
 * civil_from_days and falls back to @seconds outside the years 0000 to 9999. Every failure comes
 * back as seconds 0 with a translated message.
 */
#include "when.hpp"

#include "cli.hpp"

#include <i18n/i18n.hpp>

#include <array>
#include <cstdio>
#include <limits>
#include <optional>

namespace cli {

namespace {

// N_ only marks the text for translation; _ translates it where a failure uses it.
constexpr const char *expected_forms =
        N_("expected seconds since 1970-01-01 00:00:00 UTC, or a date and time such as 2026-12-14T12:00:03Z");

parsed_time failure(std::string message)
{
	// Callers tell a failure by its non-empty error, never by the seconds.
	return {0, std::move(message)};
}

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Takes exactly n digits from the front of text.
std::optional<int> take_digits(std::string_view &text, std::size_t n)
{
	// On any failure the text is left as it was; it shrinks only once all n digits are read.
	if (text.size() < n)
		return std::nullopt;
	int value = 0;
	for (std::size_t i = 0; i < n; ++i) {
		if (!is_digit(text[i]))
			return std::nullopt;
		value = value * 10 + (text[i] - '0');
	}
	text.remove_prefix(n);
	return value;
}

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
	// The month must be 1 to 12, which parse_date_time checks before calling; 2000 and 2024 have a
	// 29 February, 1900 does not.
	return month == 2 && is_leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar,
// counted in whole 400-year eras, which all have the same length.
std::int64_t days_from_civil(std::int64_t year, int month, int day)
{
	// Years are counted from March, so February and its leap day end the year: 1970-01-01 becomes
	// day 306 of 1969 in era 4, day 135080 of that era, and 4 * 146097 + 135080 - 719468 = 0.
	year -= month <= 2 ? 1 : 0;
	// Floor division for negative years: year -1 falls in era -1, not 0.
	const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
	const std::int64_t year_of_era = year - era * 400;
	const int shifted_month = month > 2 ? month - 3 : month + 9;
	const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
	const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
	return era * 146097 + day_of_era - 719468;
}

// The day of the proleptic Gregorian calendar that is the given number of
// days from 1970-01-01: the inverse of days_from_civil.
void civil_from_days(std::int64_t days, std::int64_t &year, int &month, int &day)
{
	days += 719468;
	// Floor division again, so negative day counts land in the era before.
	const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
	const std::int64_t day_of_era = days - era * 146097;
	const std::int64_t year_of_era =
	        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
	const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
	const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
	day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
	month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
	year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

parsed_time parse_seconds(std::string_view text)
{
	bool negative = false;
	if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
		negative = text.front() == '-';
		text.remove_prefix(1);
	}
	// A bare sign or empty text is no number.
	if (text.empty())
		return failure(_(expected_forms));
	// Gathered as a negative number, whose range reaches one further.
	std::int64_t value = 0;
	constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
	for (const char c : text) {
		if (!is_digit(c))
			return failure(_(expected_forms));
		const int digit = c - '0';
		// (lowest + digit) / 10 rounds toward zero, giving the least value that can still take the
		// digit: -922337203685477580 takes 8 and reaches lowest, but not 9.
		if (value < (lowest + digit) / 10)
			return failure(_("the number of seconds is out of range"));
		value = value * 10 - digit;
	}
	// Only -9223372036854775808 uses that extra step; its positive is out of range.
	if (!negative && value == lowest)
		return failure(_("the number of seconds is out of range"));
	return {negative ? value : -value, {}};
}

parsed_time parse_date_time(std::string_view text)
{
	// Each field is taken even after an earlier one failed; the text is then left alone, and the
	// combined check below rejects it.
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
	if (!year || !dash1 || !month || !dash2 || !day || !separator || !hour || !colon1 || !minute || !colon2 ||
	    !second)
		return failure(_(expected_forms));

	int offset_minutes = 0;
	if (take(text, "Zz")) {
		// UTC itself.
	} else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
		const int sign = text.front() == '-' ? -1 : 1;
		text.remove_prefix(1);
		const auto hours = take_digits(text, 2);
		const bool colon = take(text, ":");
		// A bare +09 with nothing after it means zero minutes; +0900 and +09:00 take two more
		// digits, and +09: alone fails.
		const auto minutes = text.empty() && !colon ? std::optional<int>(0) : take_digits(text, 2);
		if (!hours || !minutes)
			return failure(_("the offset from UTC is not of the form +09:00"));
		if (*hours > 23 || *minutes > 59)
			return failure(_("the offset from UTC is out of range"));
		// +09:00 gives 540 minutes, so 2026-12-14T21:00:03+09:00 comes out 32400 seconds below the
		// same reading in UTC, that is 12:00:03Z.
		offset_minutes = sign * (*hours * 60 + *minutes);
	} else if (text.empty()) {
		return failure(_("no offset from UTC: add Z or an offset such as +09:00"));
	}
	if (!text.empty())
		return failure(_(expected_forms));

	// Ranges are checked only once the whole form matched, and the month before the day, because
	// days_in_month indexes its table by month.
	if (*month < 1 || *month > 12)
		return failure(format(_("there is no month %d"), *month));
	if (*day < 1 || *day > days_in_month(*year, *month))
		return failure(format(_("there is no day %d in that month"), *day));
	// A leap second written as :60 is refused.
	if (*hour > 23 || *minute > 59 || *second > 59)
		return failure(_("the time of day is out of range"));
	const std::int64_t days = days_from_civil(*year, *month, *day);
	return {days * 86400 + std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second -
	                std::int64_t{offset_minutes} * 60,
	        {}};
}

} // namespace

parsed_time parse_time(std::string_view text)
{
	if (text.starts_with("@"))
		return parse_seconds(text.substr(1));
	// A dash at index 4 marks a date such as 2026-12-14; -1 and -12345 stay numbers of seconds.
	if (text.size() > 4 && text[4] == '-')
		return parse_date_time(text);
	return parse_seconds(text);
}

std::string format_time(std::int64_t seconds)
{
	std::array<char, 96> text{};
	const auto in_seconds = [&text, seconds] {
		std::snprintf(text.data(), text.size(), "@%lld", static_cast<long long>(seconds));
		return std::string(text.data());
	};
	// Far from today the seconds may not fit the day count's arithmetic.
	constexpr std::int64_t calendar_limit = std::int64_t{20000} * 366 * 86400;
	// About 20000 years either side of 1970; anything further is written as @seconds.
	if (seconds > calendar_limit || seconds < -calendar_limit)
		return in_seconds();
	// Floor division: -1 gives day -1 and of_day 86399, that is 1969-12-31T23:59:59Z.
	const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
	const std::int64_t of_day = seconds - days * 86400;
	std::int64_t year = 0;
	int month = 0;
	int day = 0;
	civil_from_days(days, year, month, day);
	// Four-digit years only: -62167219201, one second before 0000-01-01, comes out as
	// @-62167219201.
	if (year < 0 || year > 9999)
		return in_seconds();
	std::snprintf(text.data(), text.size(), "%04lld-%02d-%02dT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
	              month, day, static_cast<long long>(of_day / 3600), static_cast<long long>(of_day / 60 % 60),
	              static_cast<long long>(of_day % 60));
	return text.data();
}

} // namespace cli
