/*
 * Helpers shared by the command-line programs: showing untrusted text on a terminal, quoting words
 * for a shell, printf-style formatting into std::string, and turning getopt_long failures into
 * messages in the reader's language. quote walks text with printable_sequence, copying printable
 * characters inside '...' and escaping every other byte inside $'...'. append, format and complain
 * all go through vappend. option_reader and getopt_error work on getopt's global state (optind,
 * opterr, optopt), so readers in one process share it.
 */
#include "cli.hpp"

#include <i18n/i18n.hpp>

#include <io/output.hpp>

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at the start of text that encodes
// a printable character, or 0 when its first byte must be escaped.
std::size_t printable_sequence(std::string_view text)
{
	// Callers pass non-empty text; quote calls this only while text is not empty.
	const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
	const unsigned char lead = byte(0);
	if (lead >= 0x20 && lead < 0x7F)
		return 1;
	std::size_t length = 0;
	char32_t code = 0;
	// Only lead bytes C2–DF, E0–EF and F0–F4 start a sequence; C0, C1, F5–FF and stray
	// continuation bytes are escaped.
	if (lead >= 0xC2 && lead <= 0xDF) {
		length = 2;
		code = lead & 0x1FU;
	} else if (lead >= 0xE0 && lead <= 0xEF) {
		length = 3;
		code = lead & 0x0FU;
	} else if (lead >= 0xF0 && lead <= 0xF4) {
		length = 4;
		code = lead & 0x07U;
	} else {
		return 0;
	}
	if (text.size() < length)
		return 0;
	for (std::size_t i = 1; i < length; ++i) {
		if ((byte(i) & 0xC0U) != 0x80U)
			return 0;
		// For "é" (C3 A9), code starts as 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9.
		code = code << 6U | (byte(i) & 0x3FU);
	}
	// The smallest code each length may carry; E0 80 80 decodes to 0, below 0x800, so it is
	// overlong.
	constexpr std::array<char32_t, 5> shortest = {0, 0, 0x80, 0x800, 0x10000};
	const bool overlong = code < shortest[length];
	const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
	// C1 controls act as terminal control codes, so they are escaped like C0 ones.
	const bool c1_control = code >= 0x80 && code <= 0x9F;
	if (overlong || surrogate || c1_control || code > 0x10FFFF)
		return 0;
	// Format characters (bidirectional overrides and isolates, zero-width
	// spaces, the byte order mark) and line and paragraph separators would
	// reorder or split the message on the terminal without showing.
	switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
	case UTF8PROC_CATEGORY_CF:
	case UTF8PROC_CATEGORY_ZL:
	case UTF8PROC_CATEGORY_ZP:
		return 0;
	default:
		break;
	}
	return length;
}

void append_escape(std::string &out, unsigned char byte)
{
	// Named controls get their C escape and every other byte three octal digits, both of which
	// $'...' reads back, as ESC gives \033.
	switch (byte) {
	case '\a':
		out += "\\a";
		return;
	case '\b':
		out += "\\b";
		return;
	case '\f':
		out += "\\f";
		return;
	case '\n':
		out += "\\n";
		return;
	case '\r':
		out += "\\r";
		return;
	case '\t':
		out += "\\t";
		return;
	case '\v':
		out += "\\v";
		return;
	default:
		append(out, "\\%03o", static_cast<unsigned>(byte));
		return;
	}
}

void vappend(std::string &out, const char *format, std::va_list args)
{
	// The stack buffer serves short output; longer output needs a second vsnprintf with a copy,
	// because the first call used up args.
	std::array<char, 256> buffer{};
	std::va_list again;
	va_copy(again, args);
	const int n = std::vsnprintf(buffer.data(), buffer.size(), format, args);
	// n <= 0 (empty output or an encoding error) appends nothing.
	if (n > 0) {
		const auto size = static_cast<std::size_t>(n);
		if (size < buffer.size()) {
			out.append(buffer.data(), size);
		} else {
			// For 300 bytes, out grows by 301 so vsnprintf has room for its NUL, then is cut back
			// to 300.
			const std::size_t at = out.size();
			out.resize(at + size + 1);
			(void)std::vsnprintf(out.data() + at, size + 1, format, again);
			out.resize(at + size);
		}
	}
	va_end(again);
}

} // namespace

bool turns_text(char32_t code) noexcept
{
	const utf8proc_property_t *property = utf8proc_get_property(static_cast<utf8proc_int32_t>(code));
	switch (property->bidi_class) {
	case UTF8PROC_BIDI_CLASS_LRE:
	case UTF8PROC_BIDI_CLASS_LRO:
	case UTF8PROC_BIDI_CLASS_RLE:
	case UTF8PROC_BIDI_CLASS_RLO:
	case UTF8PROC_BIDI_CLASS_PDF:
	case UTF8PROC_BIDI_CLASS_LRI:
	case UTF8PROC_BIDI_CLASS_RLI:
	case UTF8PROC_BIDI_CLASS_FSI:
	case UTF8PROC_BIDI_CLASS_PDI:
		return true;
	case UTF8PROC_BIDI_CLASS_L:
	case UTF8PROC_BIDI_CLASS_R:
	case UTF8PROC_BIDI_CLASS_AL:
		// Strong-class format characters such as the left-to-right and Arabic letter marks also
		// turn text.
		return property->category == UTF8PROC_CATEGORY_CF;
	default:
		return false;
	}
}

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max, radix digits) noexcept
{
	unsigned base = 10;
	// "0x" alone is read as decimal and fails on the 'x'.
	if (digits == radix::decimal_or_hex && text.size() > 2 && text[0] == '0' &&
	    (text[1] == 'x' || text[1] == 'X')) {
		base = 16;
		text.remove_prefix(2);
	}
	if (text.empty())
		return std::nullopt;
	std::uint64_t value = 0;
	for (const char c : text) {
		unsigned digit = 0;
		if (c >= '0' && c <= '9')
			digit = static_cast<unsigned>(c - '0');
		else if (base == 16 && c >= 'a' && c <= 'f')
			digit = static_cast<unsigned>(c - 'a' + 10);
		else if (base == 16 && c >= 'A' && c <= 'F')
			digit = static_cast<unsigned>(c - 'A' + 10);
		else
			return std::nullopt;
		// Rejects before value * base + digit could pass max: with max 255 and "256", (255 - 6) /
		// 10 = 24 < 25.
		if (digit > max || value > (max - digit) / base)
			return std::nullopt;
		value = value * base + digit;
	}
	return value;
}

std::string shell_word(std::string_view text)
{
	constexpr std::string_view safe = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@%+=:,./_-";
	if (!text.empty() && text.front() != '=' && text.find_first_not_of(safe) == std::string_view::npos)
		return std::string(text);
	std::string word = "'";
	for (const char c : text) {
		// Each quote becomes '\'' so that "it's" gives 'it'\''s'.
		if (c == '\'')
			word += "'\\''";
		else
			word += c;
	}
	return word + "'";
}

std::string quote(std::string_view text)
{
	// none is outside any quote, plain inside '...', escaped inside $'...'; changing mode closes
	// the open quote first, so "a\nb" gives 'a'$'\n''b'.
	enum class mode { none, plain, escaped };
	mode now = mode::none;
	std::string out;
	const auto enter = [&](mode wanted) {
		if (now == wanted)
			return;
		if (now != mode::none)
			out += '\'';
		out += wanted == mode::plain ? "'" : "$'";
		now = wanted;
	};
	while (!text.empty()) {
		const std::size_t n = printable_sequence(text);
		if (text[0] == '\'') {
			// A quote cannot stand inside '...': close, escape, reopen.
			if (now != mode::none)
				out += '\'';
			out += "\\'";
			now = mode::none;
		} else if (n != 0) {
			enter(mode::plain);
			out.append(text.substr(0, n));
		} else {
			enter(mode::escaped);
			append_escape(out, static_cast<unsigned char>(text[0]));
		}
		text.remove_prefix(n != 0 ? n : 1);
	}
	// Empty input still needs a word the shell sees.
	if (now == mode::none && out.empty())
		return "''";
	if (now != mode::none)
		out += '\'';
	return out;
}

void append(std::string &out, const char *format, ...)
{
	std::va_list args;
	va_start(args, format);
	vappend(out, format, args);
	va_end(args);
}

std::string format(const char *format, ...)
{
	std::string out;
	std::va_list args;
	va_start(args, format);
	vappend(out, format, args);
	va_end(args);
	return out;
}

void complain(const char *program, const char *format, ...)
{
	std::string line = program;
	line += ": ";
	std::va_list args;
	va_start(args, format);
	vappend(line, format, args);
	va_end(args);
	line += '\n';
	// Nothing more can be done when standard error fails too.
	io::write_all(STDERR_FILENO, line);
}

namespace {

std::string long_name(const option *long_options, int value)
{
	// An empty name means no long option has that value.
	for (const option *o = long_options; o->name != nullptr; ++o)
		if (o->val == value)
			return std::string("--") + o->name;
	return {};
}

} // namespace

std::string getopt_error(int code, const option *long_options, const char *arg)
{
	// getopt_long leaves only optopt and the argument to go by.
	const std::string_view word = arg != nullptr ? arg : "";
	if (code == ':') {
		// Whether the missing value belongs to a long option is seen only from the argument's
		// "--".
		const std::string name = word.starts_with("--") ? long_name(long_options, optopt)
		                                                : std::string("-") + static_cast<char>(optopt);
		return format(_("option %s needs a value"), quote(name).c_str());
	}
	// A non-zero optopt is either a long option given a value it does not take or an unknown short
	// option.
	if (optopt != 0) {
		const std::string name = long_name(long_options, optopt);
		if (!name.empty() && word.starts_with("--"))
			return format(_("option %s takes no value"), quote(name).c_str());
		return format(_("unknown option %s"), quote(std::string("-") + static_cast<char>(optopt)).c_str());
	}
	// optopt 0 leaves an unknown or ambiguous long option: "--ver=1" is cut to "ver" and matched
	// as a prefix of each long name.
	std::string_view name = word.substr(std::min<std::size_t>(2, word.size()));
	name = name.substr(0, name.find('='));
	std::string matches;
	int matched = 0;
	for (const option *o = long_options; o->name != nullptr; ++o) {
		if (std::string_view(o->name).starts_with(name)) {
			++matched;
			matches += ' ';
			matches += quote(std::string("--") + o->name);
		}
	}
	std::string given = "--";
	given += name;
	if (matched > 1)
		return format(_("option %s is ambiguous; possibilities:%s"), quote(given).c_str(), matches.c_str());
	return format(_("unknown option %s"), quote(given).c_str());
}

option_reader::option_reader(int argc, char *const *argv, const char *short_options,
                             const option *long_options) noexcept
    : argc_(argc), argv_(argv), short_options_(short_options), long_options_(long_options)
{
	// optind = 0 starts getopt_long afresh, so that a command line can be
	// read more than once in one process.
	optind = 0;
	// getopt prints nothing itself; next builds the message and keeps it in error_.
	opterr = 0;
}

int option_reader::next()
{
	// optind 0 means a fresh scan, which begins at argument 1.
	const int previous = optind == 0 ? 1 : optind;
	const int code = getopt_long(argc_, argv_, short_options_, long_options_, nullptr);
	if (code != '?' && code != ':')
		return code;
	// A short option in a cluster leaves optind where it was.
	error_ = getopt_error(code, long_options_, argv_[optind > previous ? optind - 1 : previous]);
	return '?';
}

int usage_error(const char *program, const std::string &message, std::string_view usage)
{
	complain(program, "%s", message.c_str());
	// Nothing more can be done when standard error fails too.
	io::write_all(STDERR_FILENO, usage);
	// Status 2 marks a usage error.
	return 2;
}

int write_out(std::string_view bytes, const char *program) noexcept
{
	// write_and_close_stdout returns 0 or an error number for error_text.
	const int error = io::write_and_close_stdout(bytes);
	if (error == 0)
		return 0;
	try {
		complain(program, _("write error: %s"), i18n::error_text(error));
	} catch (...) {
		// Without memory for the line in the reader's language, the
		// English one, which needs none.
		io::report_write_error(error, program);
	}
	return 1;
}

std::string version_text(std::string_view program)
{
	std::string out(program);
	// LADDER_VERSION is a string literal macro, joined with its neighbours at compile time.
	out += " (ladder) " LADDER_VERSION "\n";
	out += _("Copyright (C) 2026 The ladder authors.\n");
	out += _("License MIT: <https://opensource.org/license/mit>.\n");
	return out;
}

} // namespace cli
