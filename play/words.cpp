#include "words.hpp"

#include <cli/cli.hpp>

#include <algorithm>
#include <optional>

namespace play {

namespace {

constexpr std::size_t commitment_digits = 64;

bool is_hex(std::string_view text, std::size_t digits)
{
	return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The known name that a line continues with at `at`, followed by a blank.
// The longest such name wins, so that "Ann Lee" is not read as "Ann".
std::optional<std::size_t> name_at(std::string_view line, std::size_t at, const std::vector<std::string> &names)
{
	std::optional<std::size_t> found;
	for (std::size_t i = 0; i < names.size(); ++i) {
		const std::string &name = names[i];
		if (line.substr(at).starts_with(name) && line.substr(at + name.size()).starts_with(' ') &&
		    (!found || name.size() > names[*found].size()))
			found = i;
	}
	return found;
}

struct heard {
	std::vector<std::vector<std::string>> commitments; // per name, as posted
	std::vector<std::vector<pledge>> reveals;          // per name, as posted
};

// Takes "commit NAME HASH" from where the keyword starts; false when the
// rest is not one.
bool take_commit(std::string_view line, std::size_t at, const std::vector<std::string> &names, heard &lines)
{
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return false;
	std::string_view rest = line.substr(at + names[*who].size() + 1);
	rest = rest.substr(0, rest.find_last_not_of(" \t") + 1);
	if (!is_hex(rest, commitment_digits))
		return false;
	lines.commitments[*who].emplace_back(rest);
	return true;
}

// Takes "reveal NAME SALT WORD" from where the keyword starts; the word is
// the rest of the line, blanks and all.
bool take_reveal(std::string_view line, std::size_t at, const std::vector<std::string> &names, heard &lines)
{
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return false;
	const std::string_view rest = line.substr(at + names[*who].size() + 1);
	if (rest.size() < salt_digits + 2 || !is_hex(rest.substr(0, salt_digits), salt_digits) ||
	    rest[salt_digits] != ' ')
		return false;
	lines.reveals[*who].push_back(
	        {names[*who], {}, std::string(rest.substr(0, salt_digits)), std::string(rest.substr(salt_digits + 1))});
	return true;
}

// Looks for a commit or reveal line anywhere in a line of the log, after
// whatever a chat puts before it.
void take_line(std::string_view line, const std::vector<std::string> &names, heard &lines)
{
	constexpr std::string_view commit = "commit ";
	constexpr std::string_view reveal = "reveal ";
	for (std::size_t at = 0; at < line.size(); ++at) {
		if (line.substr(at).starts_with(commit) && take_commit(line, at + commit.size(), names, lines))
			return;
		if (line.substr(at).starts_with(reveal) && take_reveal(line, at + reveal.size(), names, lines))
			return;
	}
}

// The player's reveal that opens their commitment, or why there is none.
std::string settle(const std::string &name, const std::vector<std::string> &commitments,
                   const std::vector<pledge> &reveals, std::string_view digest, sha256_function sha256, pledge &settled)
{
	if (commitments.empty())
		return "no commitment from " + cli::quote(name);
	if (std::any_of(commitments.begin(), commitments.end(),
	                [&](const std::string &other) { return other != commitments.front(); }))
		return "two different commitments from " + cli::quote(name);
	if (reveals.empty())
		return "no reveal from " + cli::quote(name);
	for (const pledge &reveal : reveals) {
		const std::string text = commitment_text(digest, name, reveal.salt, reveal.word);
		if (hex_text(sha256(text)) == commitments.front()) {
			settled = reveal;
			settled.commitment = commitments.front();
			return {};
		}
	}
	return "the reveal from " + cli::quote(name) + " does not match the commitment";
}

} // namespace

std::string statement_text(int rows, const std::vector<std::string> &names, const std::vector<std::string> &outcomes)
{
	std::string text = "ladder-play words 1\nrows " + std::to_string(rows) + "\n";
	for (const std::string &name : names)
		text += "name " + name + "\n";
	for (const std::string &outcome : outcomes)
		text += "outcome " + outcome + "\n";
	return text;
}

std::string words_text(std::string_view statement, const std::vector<std::string> &words)
{
	std::string text(statement);
	for (const std::string &word : words)
		text += "word " + word + "\n";
	return text;
}

std::uint32_t seed_from_digest(const sha256_digest &digest) noexcept
{
	return std::uint32_t{digest[0]} << 24U | std::uint32_t{digest[1]} << 16U | std::uint32_t{digest[2]} << 8U |
	       std::uint32_t{digest[3]};
}

std::string hex_text(std::span<const std::uint8_t> bytes)
{
	constexpr std::string_view digits = "0123456789abcdef";
	std::string text;
	text.reserve(bytes.size() * 2);
	for (const std::uint8_t byte : bytes) {
		text += digits[byte >> 4U];
		text += digits[byte & 0xFU];
	}
	return text;
}

std::string commitment_text(std::string_view statement_digest, std::string_view name, std::string_view salt,
                            std::string_view word)
{
	std::string text = "ladder-play commit 1\n";
	text.append(statement_digest).append("\nname ").append(name);
	text.append("\nsalt ").append(salt).append("\nword ").append(word).append("\n");
	return text;
}

checked_reveals check_reveals(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                              std::string_view statement, sha256_function sha256)
{
	checked_reveals checked;
	for (std::size_t i = 0; i < names.size(); ++i)
		if (std::find(names.begin() + static_cast<std::ptrdiff_t>(i) + 1, names.end(), names[i]) !=
		    names.end()) {
			checked.error =
			        "two players are named " + cli::quote(names[i]) + "; each needs a name of their own";
			return checked;
		}
	heard posted{std::vector<std::vector<std::string>>(names.size()),
	             std::vector<std::vector<pledge>>(names.size())};
	for (const std::string &line : lines)
		take_line(line, names, posted);
	const std::string digest = hex_text(sha256(statement));
	for (std::size_t i = 0; i < names.size(); ++i) {
		pledge &settled = checked.pledges.emplace_back();
		checked.error = settle(names[i], posted.commitments[i], posted.reveals[i], digest, sha256, settled);
		if (!checked.error.empty()) {
			checked.pledges.clear();
			return checked;
		}
	}
	return checked;
}

} // namespace play
