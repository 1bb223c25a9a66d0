#include "words.hpp"

#include "labels.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>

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

// Takes "commit NAME HASH" from where the keyword starts in the line,
// which has no blanks at its end; false when the rest is not one.  It looks
// no further than the hash's length, so that a line of many keywords is
// read in time linear in its length.
bool take_commit(std::string_view line, std::size_t at, const std::vector<std::string> &names, posted_line &read)
{
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return false;
	const std::string_view rest = line.substr(at + names[*who].size() + 1);
	if (!is_hex(rest, commitment_digits))
		return false;
	read = {posted_line::kind::commit, {}, *who, std::string(rest), {}, {}};
	return true;
}

// Takes "reveal NAME SALT WORD" from where the keyword starts in the
// line; the word is the rest of the line, without the blanks around it.
// `whole` is the line with the blanks at its end, of which `line` is a
// part.
bool take_reveal(std::string_view whole, std::string_view line, std::size_t at, const std::vector<std::string> &names,
                 posted_line &read)
{
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return false;
	const std::string_view rest = line.substr(at + names[*who].size() + 1);
	if (rest.size() < salt_digits + 2 || !is_hex(rest.substr(0, salt_digits), salt_digits) ||
	    rest[salt_digits] != ' ')
		return false;
	const std::string_view word = rest.substr(salt_digits + 1);
	const std::string_view as_posted = whole.substr(static_cast<std::size_t>(word.data() - whole.data()));
	read = {posted_line::kind::reveal, {}, *who, {}, std::string(rest.substr(0, salt_digits)), {}};
	read.words.emplace_back(trim_blanks(word));
	if (as_posted != read.words.front() && label_fault(as_posted).empty())
		read.words.emplace_back(as_posted);
	return true;
}

// A reveal as posted, and the line it was posted on.
struct posted_reveal {
	std::string salt;
	std::vector<std::string> words;
	std::size_t line = 0; // counted from 1
};

struct posted_commitment {
	std::string commitment;
	std::size_t line = 0;
};

struct heard {
	std::vector<std::vector<posted_commitment>> commitments; // per name, as posted
	std::vector<std::vector<posted_reveal>> reveals;         // per name, as posted
};

// How a player's part in the draw stands.
enum class standing { settled, missing, faulty, unopened };

struct settlement {
	standing how = standing::settled;
	std::string error;
};

// The player's reveal that opens their commitment, or why there is none.
// Every reveal posted is tried, and the first that opens it counts; a
// revealed word that cannot be a word is refused before it is tried, so
// that nobody's terminal is written a word full of escape sequences.
settlement settle(const std::string &name, const std::vector<posted_commitment> &commitments,
                  const std::vector<posted_reveal> &reveals, std::string_view digest, sha256_function sha256,
                  pledge &settled)
{
	if (commitments.empty())
		return {standing::missing, cli::format(_("no commitment from %s"), cli::quote(name).c_str())};
	for (const posted_commitment &other : commitments)
		if (other.commitment != commitments.front().commitment)
			return {standing::faulty,
			        cli::format(_("two different commitments from %s, on lines %zu and %zu"),
			                    cli::quote(name).c_str(), commitments.front().line, other.line)};
	if (reveals.empty())
		return {standing::missing, cli::format(_("no reveal from %s"), cli::quote(name).c_str())};
	for (const posted_reveal &reveal : reveals)
		if (const std::string fault = label_fault(reveal.words.front()); !fault.empty())
			return {standing::faulty, cli::format(_("invalid word in the reveal from %s: %s"),
			                                      cli::quote(name).c_str(), fault.c_str())};
	const std::string &commitment = commitments.front().commitment;
	for (const posted_reveal &reveal : reveals)
		for (const std::string &word : reveal.words)
			if (opens(commitment, digest, name, reveal.salt, word, sha256)) {
				settled = {name, commitment, reveal.salt, word};
				return {};
			}
	return {standing::unopened,
	        cli::format(_("the reveal from %s does not match the commitment"), cli::quote(name).c_str())};
}

// The round of a chat draw closes at its first reveal: a word seen before
// every commitment is in would let a later player choose their own word to
// steer the result, and a commitment posted after the result is known,
// by anyone, must not cancel the draw.  Splits each name's commitments into
// the round's and the late ones, and says why the round cannot be drawn
// when a player committed only after a reveal.
std::string close_round(heard &posted, const std::vector<std::string> &names, std::vector<std::string> &notes)
{
	std::size_t first = 0;
	std::size_t revealer = 0;
	for (std::size_t i = 0; i < names.size(); ++i)
		for (const posted_reveal &reveal : posted.reveals[i])
			if (first == 0 || reveal.line < first) {
				first = reveal.line;
				revealer = i;
			}
	if (first == 0)
		return {};
	for (std::size_t i = 0; i < names.size(); ++i) {
		std::vector<posted_commitment> &commitments = posted.commitments[i];
		// They were taken in the order posted.
		const auto late =
		        std::partition_point(commitments.begin(), commitments.end(),
		                             [first](const posted_commitment &one) { return one.line < first; });
		if (late == commitments.begin() && late != commitments.end())
			return cli::format(
			        _("the reveal from %s on line %zu came before the commitment from %s on line "
			          "%zu: nobody may reveal until every player has committed"),
			        cli::quote(names[revealer]).c_str(), first, cli::quote(names[i]).c_str(), late->line);
		for (auto one = late; one != commitments.end(); ++one)
			if (one->commitment != commitments.front().commitment)
				notes.push_back(
				        cli::format(_("line %zu: a commitment from %s after the first reveal is "
				                      "not part of the draw"),
				                    one->line, cli::quote(names[i]).c_str()));
		commitments.erase(late, commitments.end());
	}
	return {};
}

// Sorts the lines of a chat into each name's commitments and reveals, in
// the order posted.  Lines tagged for another statement (another week's
// round, say, or a player who set up the draw otherwise) are left out, with
// a note; a name whose only commitment is one of them is told so, rather
// than that nobody committed.
heard hear(const std::vector<std::string> &lines, const std::vector<std::string> &names, std::string_view tag,
           checked_reveals &checked)
{
	heard posted{std::vector<std::vector<posted_commitment>>(names.size()),
	             std::vector<std::vector<posted_reveal>>(names.size())};
	std::vector<std::size_t> elsewhere(names.size());
	std::size_t foreign = 0;
	std::size_t first_foreign = 0;
	for (std::size_t at = 0; at < lines.size(); ++at) {
		posted_line read = read_posted_line(lines[at], names);
		if (read.what == posted_line::kind::other)
			continue;
		if (!read.tag.empty() && read.tag != tag) {
			if (foreign++ == 0)
				first_foreign = at + 1;
			if (read.what == posted_line::kind::commit && elsewhere[read.who] == 0)
				elsewhere[read.who] = at + 1;
			continue;
		}
		if (read.what == posted_line::kind::commit)
			posted.commitments[read.who].push_back({std::move(read.commitment), at + 1});
		else
			posted.reveals[read.who].push_back({std::move(read.salt), std::move(read.words), at + 1});
	}
	if (foreign != 0)
		checked.notes.push_back(cli::format(
		        n_("%zu line, on line %zu, is for another setup and not part of this draw",
		           "%zu lines, the first on line %zu, are for another setup and not part of this draw",
		           foreign),
		        foreign, first_foreign));
	for (std::size_t i = 0; i < names.size(); ++i)
		if (posted.commitments[i].empty() && elsewhere[i] != 0) {
			checked.error = cli::format(_("no commitment from %s to this setup: the one on line %zu is for "
			                              "another (other names, outcomes, rows or round)"),
			                            cli::quote(names[i]).c_str(), elsewhere[i]);
			break;
		}
	return posted;
}

} // namespace

posted_line read_posted_line(std::string_view raw, const std::vector<std::string> &names)
{
	const std::string whole = composed(raw.substr(0, raw.find_last_not_of("\r\n") + 1));
	const std::string_view line = trim_blanks(whole);
	posted_line read;
	for (std::size_t at = 0; at < line.size(); ++at) {
		const std::string_view rest = line.substr(at);
		const bool commit = rest.starts_with("commit");
		if (!commit && !rest.starts_with("reveal"))
			continue;
		std::size_t after = at + 6;
		std::string_view tag;
		if (line.substr(after).starts_with(':')) {
			tag = line.substr(after + 1, tag_digits);
			if (!is_hex(tag, tag_digits))
				continue;
			after += 1 + tag_digits;
		}
		if (!line.substr(after).starts_with(' '))
			continue;
		if (commit ? take_commit(line, after + 1, names, read)
		           : take_reveal(whole, line, after + 1, names, read)) {
			read.tag = tag;
			break;
		}
	}
	return read;
}

std::string_view statement_tag(std::string_view digest)
{
	return digest.substr(0, tag_digits);
}

bool opens(std::string_view commitment, std::string_view digest, const std::string &name, std::string_view salt,
           std::string_view word, sha256_function sha256)
{
	return hex_text(sha256(commitment_text(digest, name, salt, word))) == commitment;
}

std::string statement_text(int rows, const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                           bool shuffled, std::string_view round)
{
	std::string text = "ladder-play words 1\nrows " + std::to_string(rows) + "\n";
	if (shuffled)
		text += "shuffle\n";
	if (!round.empty())
		text.append("round ").append(round).append("\n");
	for (const std::string &name : names)
		text += "name " + name + "\n";
	for (const std::string &outcome : outcomes)
		text += "outcome " + outcome + "\n";
	return text;
}

std::optional<statement_parts> read_statement(std::string_view text)
{
	constexpr std::string_view first = "ladder-play words 1\n";
	if (!text.starts_with(first) || !text.ends_with('\n'))
		return std::nullopt;
	statement_parts parts;
	text.remove_prefix(first.size());
	bool rows = false;
	while (!text.empty()) {
		const std::string_view line = text.substr(0, text.find('\n'));
		text.remove_prefix(line.size() + 1);
		if (!rows) {
			const std::optional<std::uint64_t> number =
			        line.starts_with("rows ")
			                ? cli::parse_number(line.substr(5), 1'000'000, cli::radix::decimal)
			                : std::nullopt;
			if (!number)
				return std::nullopt;
			parts.rows = static_cast<int>(*number);
			rows = true;
		} else if (line == "shuffle" && !parts.shuffled && parts.round.empty() && parts.names.empty()) {
			parts.shuffled = true;
		} else if (line.starts_with("round ") && line.size() > 6 && parts.round.empty() &&
		           parts.names.empty()) {
			parts.round = line.substr(6);
		} else if (line.starts_with("name ") && parts.outcomes.empty()) {
			parts.names.emplace_back(line.substr(5));
		} else if (line.starts_with("outcome ") && !parts.names.empty()) {
			parts.outcomes.emplace_back(line.substr(8));
		} else {
			return std::nullopt;
		}
	}
	if (!rows)
		return std::nullopt;
	return parts;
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
	const std::string digest = hex_text(sha256(statement));
	heard posted = hear(lines, names, statement_tag(digest), checked);
	if (!checked.error.empty())
		return checked;
	if (checked.error = close_round(posted, names, checked.notes); !checked.error.empty())
		return checked;
	std::vector<settlement> settled;
	for (std::size_t i = 0; i < names.size(); ++i)
		settled.push_back(settle(names[i], posted.commitments[i], posted.reveals[i], digest, sha256,
		                         checked.pledges.emplace_back()));
	// When nobody's reveal opens their commitment, the players are far more
	// likely to have committed to another draw than all to have cheated.
	if (std::all_of(settled.begin(), settled.end(),
	                [](const settlement &one) { return one.how == standing::unopened; })) {
		checked.pledges.clear();
		checked.error = _("no reveal matches its commitment: the players probably committed to another draw "
		                  "(other names, outcomes or rows, or names written otherwise)");
		return checked;
	}
	for (const settlement &one : settled)
		if (one.how != standing::settled) {
			checked.pledges.clear();
			checked.error = one.error;
			return checked;
		}
	return checked;
}

} // namespace play
