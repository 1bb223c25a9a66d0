#include "words.hpp"

#include "labels.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>

#include <algorithm>
#include <optional>

namespace play {

namespace {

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
	const std::string_view hash = rest.substr(0, commitment_digits);
	const std::string_view key = rest.size() > commitment_digits ? rest.substr(commitment_digits + 1) : "";
	if (!is_hex(hash, commitment_digits) ||
	    (rest.size() != commitment_digits && (rest[commitment_digits] != ' ' || !is_hex(key, key_digits))))
		return false;
	read = {};
	read.what = posted_line::kind::commit;
	read.who = *who;
	read.commitment = hash;
	read.key = key;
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
	std::string_view word = rest.substr(salt_digits + 1);
	read = {};
	read.what = posted_line::kind::reveal;
	read.who = *who;
	read.salt = rest.substr(0, salt_digits);
	// A signed reveal: the set and the signature come before the word.
	constexpr std::size_t signed_part = set_digits + 1 + signature_digits + 1;
	if (word.size() > signed_part && is_hex(word.substr(0, set_digits), set_digits) && word[set_digits] == ' ' &&
	    is_hex(word.substr(set_digits + 1, signature_digits), signature_digits) && word[signed_part - 1] == ' ') {
		read.set = word.substr(0, set_digits);
		read.signature = word.substr(set_digits + 1, signature_digits);
		word.remove_prefix(signed_part);
		// Signed reveals came after words with blanks around them were
		// refused: the word is the rest of the line, trimmed.
		read.words.emplace_back(trim_blanks(word));
		return true;
	}
	const std::string_view as_posted = whole.substr(static_cast<std::size_t>(word.data() - whole.data()));
	read.words.emplace_back(trim_blanks(word));
	if (as_posted != read.words.front() && label_fault(as_posted).empty())
		read.words.emplace_back(as_posted);
	return true;
}

// Takes "silent:TAG NAME" from where the name starts: the room says who
// stayed silent, and nothing follows the name.
bool take_silent(std::string_view line, std::size_t at, const std::vector<std::string> &names, posted_line &read)
{
	const auto found = std::find(names.begin(), names.end(), line.substr(at));
	if (found == names.end())
		return false;
	read = {};
	read.what = posted_line::kind::silent;
	read.who = static_cast<std::size_t>(found - names.begin());
	return true;
}

// Takes "withdraw:TAG NAME SIGNATURE" from where the name starts.
bool take_withdrawal(std::string_view line, std::size_t at, const std::vector<std::string> &names, posted_line &read)
{
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return false;
	const std::string_view signature = line.substr(at + names[*who].size() + 1);
	if (!is_hex(signature, signature_digits))
		return false;
	read = {};
	read.what = posted_line::kind::withdraw;
	read.who = *who;
	read.signature = signature;
	return true;
}

// Takes the part of the line after its keyword (and tag) as a line of that
// kind; false when the rest is not one.
bool take_part(posted_line::kind what, std::string_view whole, std::string_view line, std::size_t at,
               const std::vector<std::string> &names, posted_line &read)
{
	switch (what) {
	case posted_line::kind::commit:
		return take_commit(line, at, names, read);
	case posted_line::kind::reveal:
		return take_reveal(whole, line, at, names, read);
	case posted_line::kind::silent:
		return take_silent(line, at, names, read);
	case posted_line::kind::withdraw:
		return take_withdrawal(line, at, names, read);
	case posted_line::kind::other:
		break;
	}
	return false;
}

// A reveal as posted, and the line it was posted on.
struct posted_reveal {
	std::string salt;
	std::vector<std::string> words;
	std::size_t line = 0;  // counted from 1
	std::string set;       // a signed reveal's
	std::string signature; // a signed reveal's
};

struct posted_commitment {
	std::string commitment;
	std::size_t line = 0;
	std::string key; // a signed commitment's
};

struct heard {
	std::vector<std::vector<posted_commitment>> commitments; // per name, as posted
	std::vector<std::vector<posted_reveal>> reveals;         // per name, as posted
	std::vector<std::vector<std::size_t>> silent;            // per name, the lines
};

// How a player's part in the draw stands.
enum class standing { settled, missing, faulty, unopened, other_set };

struct settlement {
	standing how = standing::settled;
	std::string error;
};

// The player's reveal that opens their commitment, or why there is none.
// Every reveal posted is tried, and the first that opens it counts; a
// revealed word that cannot be a word is refused before it is tried, so
// that nobody's terminal is written a word full of escape sequences.  A
// signed commitment is opened only by a reveal signed with its key, and
// any such reveal made against another set of commitments than `set`, the
// draw's, refuses the draw: it is the trace of a relay that showed its
// player other lines than the rest, and the only sound answer to it is no
// result.  A reveal in the player's name that their key did not sign is
// anybody's, and is left out with a note.
settlement settle(const std::string &name, const std::vector<posted_commitment> &commitments,
                  const std::vector<posted_reveal> &reveals, std::string_view digest, std::string_view set,
                  const cryptography &crypto, pledge &settled, std::vector<std::string> &notes)
{
	if (commitments.empty())
		return {standing::missing, cli::format(_("no commitment from %s"), cli::quote(name).c_str())};
	for (const posted_commitment &other : commitments)
		if (other.commitment != commitments.front().commitment || other.key != commitments.front().key)
			return {standing::faulty,
			        cli::format(_("two different commitments from %s, on lines %zu and %zu"),
			                    cli::quote(name).c_str(), commitments.front().line, other.line)};
	if (reveals.empty())
		return {standing::missing, cli::format(_("no reveal from %s"), cli::quote(name).c_str())};
	for (const posted_reveal &reveal : reveals)
		if (const std::string fault = label_fault(reveal.words.front()); !fault.empty())
			return {standing::faulty, cli::format(_("invalid word in the reveal from %s: %s"),
			                                      cli::quote(name).c_str(), fault.c_str())};
	const posted_commitment &committed = commitments.front();
	std::optional<settlement> opened;
	for (const posted_reveal &reveal : reveals)
		for (const std::string &word : reveal.words) {
			if (!opens(committed.commitment, digest, name, reveal.salt, word, crypto.sha256, committed.key))
				continue;
			if (!committed.key.empty()) {
				if (!signed_by(committed.key, reveal.signature, digest, name, reveal.set, reveal.salt,
				               word, crypto)) {
					notes.push_back(
					        cli::format(_("line %zu: a reveal in the name of %s that their key did "
					                      "not sign is not part of the draw"),
					                    reveal.line, cli::quote(name).c_str()));
					continue;
				}
				// Without every commitment there is no set to judge it by,
				// and the missing one is what is said.
				if (!set.empty() && reveal.set != set)
					return {standing::other_set,
					        cli::format(_("the reveal from %s on line %zu was made against other "
					                      "commitments than these: the players were shown "
					                      "different lines"),
					                    cli::quote(name).c_str(), reveal.line)};
			}
			if (!opened) {
				settled = {name, committed.commitment, reveal.salt, word, committed.key};
				opened.emplace();
			}
		}
	if (opened)
		return *opened;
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
			if (one->commitment != commitments.front().commitment || one->key != commitments.front().key)
				notes.push_back(
				        cli::format(_("line %zu: a commitment from %s after the first reveal is "
				                      "not part of the draw"),
				                    one->line, cli::quote(names[i]).c_str()));
		commitments.erase(late, commitments.end());
	}
	return {};
}

// Takes a withdrawal into what is heard: a player takes back their own
// commitment, with its key, while nobody's word can yet be seen, and the
// name is free again.  Any other withdrawal is left out, with a note.
void withdraw(heard &posted, const posted_line &read, std::size_t line, const std::vector<std::string> &names,
              std::string_view digest, const cryptography &crypto, bool revealed, std::vector<std::string> &notes)
{
	std::vector<posted_commitment> &mine = posted.commitments[read.who];
	const std::string name = cli::quote(names[read.who]);
	const bool everyone_committed =
	        std::none_of(posted.commitments.begin(), posted.commitments.end(),
	                     [](const std::vector<posted_commitment> &one) { return one.empty(); });
	if (mine.empty() || mine.back().key.empty() || revealed || everyone_committed)
		notes.push_back(cli::format(_("line %zu: the withdrawal from %s is not part of the draw: a player may "
		                              "withdraw only their own signed commitment, until every player has "
		                              "committed"),
		                            line, name.c_str()));
	else if (!withdrawn_by(mine.back().key, read.signature, digest, names[read.who], mine.back().commitment,
	                       crypto))
		notes.push_back(cli::format(_("line %zu: a withdrawal in the name of %s that their key did not sign is "
		                              "not part of the draw"),
		                            line, name.c_str()));
	else
		std::erase_if(mine, [withdrawn = mine.back()](const posted_commitment &one) {
			return one.commitment == withdrawn.commitment && one.key == withdrawn.key;
		});
}

// Sorts the lines of a chat into each name's commitments and reveals, in
// the order posted.  Lines tagged for another statement (another week's
// round, say, or a player who set up the draw otherwise) are left out, with
// a note; a name whose only commitment is one of them is told so, rather
// than that nobody committed.
heard hear(const std::vector<std::string> &lines, const std::vector<std::string> &names, std::string_view digest,
           const cryptography &crypto, checked_reveals &checked)
{
	const std::string_view tag = statement_tag(digest);
	bool revealed = false;
	heard posted{std::vector<std::vector<posted_commitment>>(names.size()),
	             std::vector<std::vector<posted_reveal>>(names.size()),
	             std::vector<std::vector<std::size_t>>(names.size())};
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
		if (read.what == posted_line::kind::withdraw)
			withdraw(posted, read, at + 1, names, digest, crypto, revealed, checked.notes);
		else if (read.what == posted_line::kind::silent)
			posted.silent[read.who].push_back(at + 1);
		else if (read.what == posted_line::kind::commit)
			posted.commitments[read.who].push_back(
			        {std::move(read.commitment), at + 1, std::move(read.key)});
		else {
			revealed = true;
			posted.reveals[read.who].push_back({std::move(read.salt), std::move(read.words), at + 1,
			                                    std::move(read.set), std::move(read.signature)});
		}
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

// Judges the "silent" lines against the statement's rule: a silent line
// counts only under a rule, once every commitment is in, and for a player
// who had not revealed before it; a reveal after it is too late.  Leaves
// each name's first counted silent line in `closed` (0 for none) and the
// reveals that came after it out of the draw, with a note for every line
// left out.
void close_silent(heard &posted, const std::vector<std::string> &names, bool ruled, std::vector<std::size_t> &closed,
                  std::vector<std::string> &notes)
{
	closed.assign(names.size(), 0);
	std::size_t last_commitment = 0;
	for (const std::vector<posted_commitment> &one : posted.commitments) {
		if (one.empty())
			return;
		last_commitment = std::max(last_commitment, one.front().line);
	}
	for (std::size_t i = 0; i < names.size(); ++i)
		for (const std::size_t line : posted.silent[i]) {
			const std::string name = cli::quote(names[i]);
			std::vector<posted_reveal> &reveals = posted.reveals[i];
			if (!ruled)
				notes.push_back(
				        cli::format(_("line %zu: the silence of %s is not part of the draw: this draw "
				                      "has no rule for silent players"),
				                    line, name.c_str()));
			else if (line < last_commitment)
				notes.push_back(
				        cli::format(_("line %zu: the silence of %s, before every commitment was in, is "
				                      "not part of the draw"),
				                    line, name.c_str()));
			else if (closed[i] != 0)
				continue;
			else if (!reveals.empty() && reveals.front().line < line)
				notes.push_back(cli::format(_("line %zu: %s had revealed, and was not silent"), line,
				                            name.c_str()));
			else {
				closed[i] = line;
				for (const posted_reveal &late : reveals)
					notes.push_back(
					        cli::format(_("line %zu: the reveal from %s came after the deadline "
					                      "closed their part, and is not part of the draw"),
					                    late.line, name.c_str()));
				reveals.clear();
			}
		}
}

} // namespace

posted_line read_posted_line(std::string_view raw, const std::vector<std::string> &names)
{
	const std::string whole = composed(raw.substr(0, raw.find_last_not_of("\r\n") + 1));
	const std::string_view line = trim_blanks(whole);
	posted_line read;
	for (std::size_t at = 0; at < line.size(); ++at) {
		const std::string_view rest = line.substr(at);
		// A silent line and a withdrawal were never made without a tag.
		posted_line::kind what = posted_line::kind::other;
		if (rest.starts_with("commit"))
			what = posted_line::kind::commit;
		else if (rest.starts_with("reveal"))
			what = posted_line::kind::reveal;
		else if (rest.starts_with("silent:"))
			what = posted_line::kind::silent;
		else if (rest.starts_with("withdraw:"))
			what = posted_line::kind::withdraw;
		else
			continue;
		std::size_t after = at + (what == posted_line::kind::withdraw ? 8 : 6);
		std::string_view tag;
		if (line.substr(after).starts_with(':')) {
			tag = line.substr(after + 1, tag_digits);
			if (!is_hex(tag, tag_digits))
				continue;
			after += 1 + tag_digits;
		}
		if (!line.substr(after).starts_with(' '))
			continue;
		if (take_part(what, whole, line, after + 1, names, read)) {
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
           std::string_view word, sha256_function sha256, std::string_view key)
{
	return hex_text(sha256(commitment_text(digest, name, salt, word, key))) == commitment;
}

bool signed_by(std::string_view key, std::string_view signature, std::string_view statement_digest,
               std::string_view name, std::string_view set, std::string_view salt, std::string_view word,
               const cryptography &crypto)
{
	public_key by{};
	play::signature_bytes made{};
	return crypto.verify != nullptr && read_hex(key, by) && read_hex(signature, made) &&
	       crypto.verify(by, made, reveal_message(statement_digest, name, set, salt, word));
}

std::string withdrawal_message(std::string_view statement_digest, std::string_view name, std::string_view commitment)
{
	std::string text = "ladder-play withdraw 2\n";
	text.append(statement_digest).append("\nname ").append(name).append("\ncommitment ").append(commitment);
	return text.append("\n");
}

bool withdrawn_by(std::string_view key, std::string_view signature, std::string_view statement_digest,
                  std::string_view name, std::string_view commitment, const cryptography &crypto)
{
	public_key by{};
	play::signature_bytes made{};
	return crypto.verify != nullptr && read_hex(key, by) && read_hex(signature, made) &&
	       crypto.verify(by, made, withdrawal_message(statement_digest, name, commitment));
}

bool is_hex(std::string_view text, std::size_t digits)
{
	return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool read_hex(std::string_view text, std::span<std::uint8_t> bytes)
{
	if (!is_hex(text, bytes.size() * 2))
		return false;
	const auto digit = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
	for (std::size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = static_cast<std::uint8_t>(digit(text[2 * i]) << 4U | digit(text[2 * i + 1]));
	return true;
}

std::string statement_text(int rows, const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                           bool shuffled, std::string_view round, const std::optional<silent_rule> &silent)
{
	std::string text = "ladder-play words 1\nrows " + std::to_string(rows) + "\n";
	if (shuffled)
		text += "shuffle\n";
	if (!round.empty())
		text.append("round ").append(round).append("\n");
	if (silent)
		text.append("silent ")
		        .append(std::to_string(silent->seconds))
		        .append(" ")
		        .append(silent->outcome)
		        .append("\n");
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
		} else if (line == "shuffle" && !parts.shuffled && parts.round.empty() && !parts.silent &&
		           parts.names.empty()) {
			parts.shuffled = true;
		} else if (line.starts_with("round ") && line.size() > 6 && parts.round.empty() && !parts.silent &&
		           parts.names.empty()) {
			parts.round = line.substr(6);
		} else if (line.starts_with("silent ") && !parts.silent && parts.names.empty()) {
			const std::string_view rule = line.substr(7);
			const std::size_t blank = rule.find(' ');
			const std::optional<std::uint64_t> seconds =
			        blank == std::string_view::npos
			                ? std::nullopt
			                : cli::parse_number(rule.substr(0, blank), max_deadline, cli::radix::decimal);
			if (!seconds || *seconds < min_deadline || blank + 1 == rule.size())
				return std::nullopt;
			parts.silent = silent_rule{static_cast<int>(*seconds), std::string(rule.substr(blank + 1))};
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
		text += word.empty() ? "silent\n" : "word " + word + "\n";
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
                            std::string_view word, std::string_view key)
{
	std::string text = key.empty() ? "ladder-play commit 1\n" : "ladder-play commit 2\n";
	text.append(statement_digest).append("\nname ").append(name);
	if (!key.empty())
		text.append("\nkey ").append(key);
	text.append("\nsalt ").append(salt).append("\nword ").append(word).append("\n");
	return text;
}

std::string commitment_set_text(std::string_view statement_digest, const std::vector<std::string> &names,
                                const std::vector<std::string> &commitments, const std::vector<std::string> &keys)
{
	std::string text = "ladder-play set 2\n";
	text.append(statement_digest).append("\n");
	for (std::size_t i = 0; i < names.size(); ++i) {
		text.append("commit ").append(names[i]).append(" ").append(commitments[i]);
		if (!keys[i].empty())
			text.append(" ").append(keys[i]);
		text.append("\n");
	}
	return text;
}

std::string reveal_message(std::string_view statement_digest, std::string_view name, std::string_view set,
                           std::string_view salt, std::string_view word)
{
	std::string text = "ladder-play reveal 2\n";
	text.append(statement_digest).append("\nname ").append(name).append("\nset ").append(set);
	text.append("\nsalt ").append(salt).append("\nword ").append(word).append("\n");
	return text;
}

std::string secret_line(std::string_view tag, std::string_view name, std::string_view salt, std::string_view seed,
                        std::string_view word)
{
	std::string text = "secret:";
	text.append(tag).append(" ").append(name).append(" ").append(salt).append(" ").append(seed);
	return text.append(" ").append(word);
}

std::optional<kept_secret> read_secret_line(std::string_view raw, const std::vector<std::string> &names)
{
	const std::string whole = composed(raw.substr(0, raw.find_last_not_of("\r\n") + 1));
	const std::string_view line = trim_blanks(whole);
	constexpr std::string_view keyword = "secret:";
	if (!line.starts_with(keyword) || line.size() < keyword.size() + tag_digits + 1 ||
	    !is_hex(line.substr(keyword.size(), tag_digits), tag_digits) || line[keyword.size() + tag_digits] != ' ')
		return std::nullopt;
	const std::size_t at = keyword.size() + tag_digits + 1;
	const std::optional<std::size_t> who = name_at(line, at, names);
	if (!who)
		return std::nullopt;
	std::string_view rest = line.substr(at + names[*who].size() + 1);
	constexpr std::size_t seed_digits = 64;
	if (rest.size() < salt_digits + 1 + seed_digits + 2 || !is_hex(rest.substr(0, salt_digits), salt_digits) ||
	    rest[salt_digits] != ' ' || !is_hex(rest.substr(salt_digits + 1, seed_digits), seed_digits) ||
	    rest[salt_digits + 1 + seed_digits] != ' ')
		return std::nullopt;
	return kept_secret{std::string(line.substr(keyword.size(), tag_digits)), *who,
	                   std::string(rest.substr(0, salt_digits)),
	                   std::string(rest.substr(salt_digits + 1, seed_digits)),
	                   std::string(rest.substr(salt_digits + 1 + seed_digits + 1))};
}

commitment_set find_commitment_set(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                                   std::string_view statement_digest, const cryptography &crypto)
{
	commitment_set found;
	checked_reveals ignored;
	heard posted = hear(lines, names, statement_digest, crypto, ignored);
	if (found.error = ignored.error; !found.error.empty())
		return found;
	if (found.error = close_round(posted, names, ignored.notes); !found.error.empty())
		return found;
	std::string waiting;
	for (std::size_t i = 0; i < names.size(); ++i) {
		const std::vector<posted_commitment> &one = posted.commitments[i];
		if (one.empty()) {
			waiting += (waiting.empty() ? "" : _(", ")) + cli::quote(names[i]);
			continue;
		}
		for (const posted_commitment &other : one)
			if (other.commitment != one.front().commitment || other.key != one.front().key) {
				found.error = cli::format(_("two different commitments from %s, on lines %zu and %zu"),
				                          cli::quote(names[i]).c_str(), one.front().line, other.line);
				return found;
			}
		found.commitments.push_back(one.front().commitment);
		found.keys.push_back(one.front().key);
	}
	if (!waiting.empty()) {
		found.error = cli::format(_("not everyone has committed yet: waiting for %s"), waiting.c_str());
		found.commitments.clear();
		found.keys.clear();
		return found;
	}
	found.fingerprint =
	        hex_text(crypto.sha256(commitment_set_text(statement_digest, names, found.commitments, found.keys)));
	return found;
}

checked_reveals check_reveals(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                              std::string_view statement, const cryptography &crypto)
{
	checked_reveals checked;
	const std::string digest = hex_text(crypto.sha256(statement));
	heard posted = hear(lines, names, digest, crypto, checked);
	if (!checked.error.empty())
		return checked;
	if (checked.error = close_round(posted, names, checked.notes); !checked.error.empty())
		return checked;
	// The set every signed reveal must have been made against: each name's
	// commitment, as the round closed with it.
	std::string set;
	if (std::none_of(posted.commitments.begin(), posted.commitments.end(),
	                 [](const std::vector<posted_commitment> &one) { return one.empty(); })) {
		std::vector<std::string> commitments;
		std::vector<std::string> keys;
		for (const std::vector<posted_commitment> &one : posted.commitments) {
			commitments.push_back(one.front().commitment);
			keys.push_back(one.front().key);
		}
		set = hex_text(crypto.sha256(commitment_set_text(digest, names, commitments, keys)));
	}
	const std::optional<statement_parts> parts = read_statement(statement);
	std::vector<std::size_t> closed;
	close_silent(posted, names, parts && parts->silent, closed, checked.notes);
	std::vector<settlement> settled;
	for (std::size_t i = 0; i < names.size(); ++i) {
		settled.push_back(settle(names[i], posted.commitments[i], posted.reveals[i], digest, set, crypto,
		                         checked.pledges.emplace_back(), checked.notes));
		// A player the deadline closed takes the rule's outcome, with no
		// word.
		if (closed[i] != 0 && settled.back().how == standing::missing) {
			const posted_commitment &committed = posted.commitments[i].front();
			checked.pledges.back() = {names[i], committed.commitment, {}, {}, committed.key, true};
			settled.back() = {};
		}
	}
	// When nobody's reveal opens their commitment, the players are far more
	// likely to have committed to another draw than all to have cheated.
	if (std::all_of(settled.begin(), settled.end(),
	                [](const settlement &one) { return one.how == standing::unopened; })) {
		checked.pledges.clear();
		checked.error = _("no reveal matches its commitment: the players probably committed to another draw "
		                  "(other names, outcomes or rows, or names written otherwise)");
		return checked;
	}
	// A reveal made against another set speaks for the whole room, and is
	// said before anyone's missing part.
	const auto other_set = std::find_if(settled.begin(), settled.end(),
	                                    [](const settlement &one) { return one.how == standing::other_set; });
	for (const settlement &one : settled)
		if (one.how != standing::settled) {
			checked.pledges.clear();
			checked.error = other_set != settled.end() ? other_set->error : one.error;
			return checked;
		}
	return checked;
}

} // namespace play
