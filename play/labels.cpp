#include "labels.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace play {

namespace {

// utf8proc reads text as unsigned bytes, which may alias chars.
const utf8proc_uint8_t *bytes_of(std::string_view text)
{
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	return reinterpret_cast<const utf8proc_uint8_t *>(text.data());
}

// Calls each(code point, its bytes) for the text's code points in turn,
// until it returns false.  Returns false at the first byte that is not
// valid UTF-8.
template <typename Each>
bool for_each_code_point(std::string_view text, Each &&each)
{
	const utf8proc_uint8_t *bytes = bytes_of(text);
	std::size_t at = 0;
	while (at < text.size()) {
		utf8proc_int32_t code = 0;
		const utf8proc_ssize_t length =
		        utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
		if (length <= 0)
			return false;
		if (!each(code, text.substr(at, static_cast<std::size_t>(length))))
			return true;
		at += static_cast<std::size_t>(length);
	}
	return true;
}

bool is_regional_indicator(utf8proc_int32_t code)
{
	return code >= 0x1F1E6 && code <= 0x1F1FF;
}

// Calls each(columns, bytes) for the text's grapheme clusters in turn, by
// utf8proc's break rules, until it returns false.  A cluster takes its
// first character's columns, or two for an emoji shown as one (U+FE0F
// after it) or a flag (two regional indicators): an emoji with a skin tone
// or a family joined by U+200D is one cluster of two columns, as terminals
// that join them draw it.
template <typename Each>
void for_each_cluster(std::string_view text, Each &&each)
{
	utf8proc_int32_t state = 0;
	utf8proc_int32_t previous = -1;
	std::size_t start = 0;
	int columns = 0;
	bool stopped = false;
	for_each_code_point(text, [&](utf8proc_int32_t code, std::string_view bytes) {
		const auto at = static_cast<std::size_t>(bytes.data() - text.data());
		if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, code, &state)) {
			stopped = !each(columns, text.substr(start, at - start));
			if (stopped)
				return false;
			start = at;
		}
		if (at == start)
			columns = utf8proc_charwidth(code);
		else if (code == 0xFE0F || (is_regional_indicator(code) && is_regional_indicator(previous)))
			columns = 2;
		previous = code;
		return true;
	});
	if (!stopped && previous >= 0)
		each(columns, text.substr(start));
}

} // namespace

std::string label_fault(std::string_view text)
{
	if (text.empty())
		return _("it is empty");
	bool control = false;
	bool shows = false;
	const bool valid = for_each_code_point(text, [&](utf8proc_int32_t code, std::string_view) {
		const utf8proc_property_t *property = utf8proc_get_property(code);
		const auto category = static_cast<utf8proc_category_t>(property->category);
		control = category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_ZL ||
		          category == UTF8PROC_CATEGORY_ZP || cli::turns_text(static_cast<char32_t>(code));
		// Spaces of every width and the default-ignorable characters (such
		// as U+200B and the Hangul filler U+3164) show nothing.
		shows = shows || (category != UTF8PROC_CATEGORY_ZS && property->ignorable == 0);
		return !control;
	});
	if (control)
		return _("it holds a control character");
	if (!valid)
		return _("it is not valid UTF-8");
	return shows ? std::string() : _("it shows nothing");
}

std::string word_fault(std::string_view text)
{
	if (std::string fault = label_fault(text); !fault.empty())
		return fault;
	return trim_blanks(text).size() == text.size() ? std::string() : _("it starts or ends with a blank");
}

std::string composed(std::string_view text)
{
	// Plain ASCII, most labels and every line of a chat's keywords, is
	// composed already.
	if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
		return std::string(text);
	utf8proc_uint8_t *mapped = nullptr;
	const utf8proc_ssize_t length =
	        utf8proc_map(bytes_of(text), static_cast<utf8proc_ssize_t>(text.size()), &mapped,
	                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
	if (length < 0)
		return std::string(text);
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	std::string result(reinterpret_cast<const char *>(mapped), static_cast<std::size_t>(length));
	std::free(mapped); // NOLINT(cppcoreguidelines-no-malloc): utf8proc allocates with malloc
	return result;
}

std::string_view trim_blanks(std::string_view text)
{
	std::size_t start = text.size();
	std::size_t end = 0;
	const bool valid = for_each_code_point(text, [&](utf8proc_int32_t code, std::string_view bytes) {
		// The zero-width space, word joiner and byte order mark are the
		// invisible blanks chats and editors leave; other characters that
		// show nothing, such as U+FE0F after an emoji, belong to the text.
		const bool blank = code == '\t' || code == 0x200B || code == 0x2060 || code == 0xFEFF ||
		                   utf8proc_category(code) == UTF8PROC_CATEGORY_ZS;
		if (!blank) {
			const auto at = static_cast<std::size_t>(bytes.data() - text.data());
			start = std::min(start, at);
			end = at + bytes.size();
		}
		return true;
	});
	if (!valid)
		return text;
	return start < end ? text.substr(start, end - start) : std::string_view();
}

std::string shown_outcome(const std::string &outcome, bool winners_preset)
{
	if (outcome == "-")
		// TRANSLATORS: how an outcome that nobody gave is shown under the
		// ladder, in the table of odds and in the results: a blank.
		return _("-");
	if (winners_preset && outcome == winner_outcome)
		// TRANSLATORS: the outcome --winners gives each winner, shown
		// under the ladder and in the results.
		return _("winner");
	return outcome;
}

std::vector<std::string> as_shown(std::vector<std::string> outcomes, bool winners_preset)
{
	for (std::string &outcome : outcomes)
		outcome = shown_outcome(outcome, winners_preset);
	return outcomes;
}

std::string first_label_fault(const std::vector<std::string> &labels, label_kind kind)
{
	for (const std::string &label : labels)
		if (const std::string fault = label_fault(label); !fault.empty())
			return cli::format(kind == label_kind::name ? _("invalid name %s: %s")
			                                            : _("invalid outcome %s: %s"),
			                   cli::quote(label).c_str(), fault.c_str());
	return {};
}

int label_width(std::string_view text)
{
	int width = 0;
	for_each_cluster(text, [&width](int columns, std::string_view) {
		width += columns;
		return true;
	});
	return width;
}

std::string shorten(std::string_view text, int columns, std::string_view ellipsis, int ellipsis_width)
{
	if (label_width(text) <= columns)
		return std::string(text);
	const int room = columns - ellipsis_width;
	std::string kept;
	int width = 0;
	for_each_cluster(text, [&](int more, std::string_view bytes) {
		if (more > 0 && width + more > room)
			return false;
		width += more;
		kept += bytes;
		return true;
	});
	return kept + std::string(ellipsis);
}

std::string read_lines(const std::string &path, std::vector<std::string> &lines)
{
	const bool standard_input = path == "-";
	std::FILE *file = standard_input ? stdin : std::fopen(path.c_str(), "re");
	if (file == nullptr)
		return cli::format(_("cannot open %s: %s"), cli::quote(path).c_str(), i18n::error_text(errno));
	std::string line;
	std::array<char, 4096> buffer{};
	// Editors on Windows may start a UTF-8 file with a byte order mark,
	// which is no part of the first line.
	bool first = true;
	const auto keep = [&lines, &first](std::string &text) {
		if (first && text.starts_with("\xEF\xBB\xBF"))
			text.erase(0, 3);
		first = false;
		if (!text.empty() && text.back() == '\r')
			text.pop_back();
		lines.push_back(text);
		text.clear();
	};
	// A short read is the end of the file or an error: reading on after it
	// would make a person at a terminal press Ctrl-D twice.
	std::size_t n = buffer.size();
	while (n == buffer.size() && (n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
		for (std::size_t i = 0; i < n; ++i) {
			if (buffer[i] == '\n')
				keep(line);
			else
				line += buffer[i];
		}
	}
	if (!line.empty())
		keep(line);
	const bool failed = std::ferror(file) != 0;
	const int error = errno;
	if (!standard_input)
		std::fclose(file);
	if (failed)
		return cli::format(_("cannot read %s: %s"), cli::quote(path).c_str(), i18n::error_text(error));
	return {};
}

std::string read_label_lines(const std::string &path, std::vector<std::string> &lines)
{
	std::vector<std::string> all;
	std::string error = read_lines(path, all);
	for (std::string &line : all)
		if (!line.empty())
			lines.push_back(std::move(line));
	return error;
}

std::vector<std::string> pad_outcomes(std::vector<std::string> outcomes, std::size_t names)
{
	if (outcomes.size() < names)
		outcomes.resize(names, "-");
	return outcomes;
}

} // namespace play
