/*
 * Runs one words draw in a room from the statement text and the lines its players post.
 * check_statement accepts a statement only when recomposing its parts gives back the same text.
 * Each posted line goes through judge or judge_stored to judge_line, which reads it, checks its
 * tag and hands it to the judge for its kind. The judges only look at state and return a
 * judgement. Only record changes the players' state, and only for a taken verdict, keeping the
 * canonical line in lines_. Commitments come first, reveals only after every player has committed,
 * and result composes the draw once every player has revealed or gone silent.
 */
#include "round.hpp"

#include "draw.hpp"
#include "labels.hpp"
#include "shape.hpp"
#include <cli/cli.hpp>

#include <algorithm>
#include <utility>

namespace play {

namespace {

// The options of ladder-play that make a statement of these parts.
options options_of(const statement_parts &parts)
{
	// Only the parts a statement carries are set, and everything else stays at its default; the
	// deadline goes back from seconds to whole minutes, so 900 seconds gives 15.
	options opts;
	opts.names = parts.names;
	opts.outcomes = parts.outcomes;
	opts.rows = parts.rows;
	opts.shuffle = parts.shuffled;
	opts.round = parts.round;
	if (parts.silent) {
		opts.silent = parts.silent->outcome;
		opts.deadline_minutes = parts.silent->seconds / 60;
	}
	return opts;
}

} // namespace

// On any failure `error` is set and `parts` is left empty, so a caller can test either one.
checked_statement check_statement(std::string_view text)
{
	checked_statement checked;
	std::optional<statement_parts> parts = read_statement(text);
	if (!parts) {
		checked.error = "not a statement of a words draw";
		return checked;
	}
	// The statement must be the one ladder-play makes of these parts, so
	// that a player on a terminal commits to the same text.
	const options opts = options_of(*parts);
	// Rows are checked before composing, so a statement with 0 rows or more than max_rows gets
	// this message rather than compose_statement's.
	if (parts->rows < 1 || parts->rows > max_rows)
		checked.error = cli::format("rows %d: a ladder has 1 to %d rows", parts->rows, max_rows);
	else if (const composed_statement made = compose_statement(opts); !made.error.empty())
		checked.error = made.error;
	else if (made.text != text)
		checked.error = "not a statement ladder-play makes: labels must be composed (NFC), with one outcome "
		                "per name";
	else
		checked.parts = std::move(*parts);
	return checked;
}

// players_ starts with one entry per name, each without a commitment, key, reveal or silence.
round::round(std::string statement, statement_parts parts, const cryptography &crypto)
    : statement_(std::move(statement)), digest_(hex_text(crypto.sha256(statement_))), parts_(std::move(parts)),
      crypto_(crypto), players_(parts_.names.size())
{
}

// Hashes the commitment set in the order of the names; a player not yet committed counts as an
// empty commitment. The hash changes with every commitment, key or withdrawal, so a signed reveal
// made against an earlier set fails the comparison in judge_reveal.
std::string round::set() const
{
	std::vector<std::string> commitments;
	std::vector<std::string> keys;
	for (const player &one : players_) {
		commitments.push_back(one.commitment.value_or(""));
		keys.push_back(one.key);
	}
	return hex_text(crypto_.sha256(commitment_set_text(digest_, parts_.names, commitments, keys)));
}

// With no names this is true, since all_of holds over an empty range.
bool round::everyone_committed() const noexcept
{
	return std::all_of(players_.begin(), players_.end(), [](const player &one) { return one.commitment; });
}

// Gives the quoted names joined by ", ", or "" once all have committed.
std::string round::waiting_for() const
{
	std::string waiting;
	for (std::size_t i = 0; i < players_.size(); ++i)
		if (!players_[i].commitment)
			waiting += (waiting.empty() ? "" : ", ") + cli::quote(parts_.names[i]);
	return waiting;
}

// The transcript is the statement followed by each kept line, each one ended by a newline.
std::string round::transcript() const
{
	std::string text = statement_;
	for (const std::string &line : lines_)
		text.append(line).append("\n");
	return text;
}

// Setting reveals_file makes words_draw() true, so compose_draw reads the kept lines as a words
// draw; the time 0 is then not what seeds the draw.
std::optional<draw_record> round::result() const
{
	if (!std::all_of(players_.begin(), players_.end(),
	                 [](const player &one) { return one.revealed || one.silent; }))
		return std::nullopt;
	options opts = options_of(parts_);
	opts.reveals_file = "room";
	opts.reveal_lines = lines_;
	composed_draw drawn = compose_draw(opts, 0, crypto_);
	return std::move(drawn.record);
}

namespace {

// A line's keyword as the room keeps it: with the statement's tag when the
// line was posted with one, so that the transcript holds each line as
// ladder-play made it.
std::string keyword(const posted_line &read)
{
	// Gives, for example, "commit:TAG " or plain "reveal ", keeping the tag only when the posted
	// line had one.
	std::string text = read.what == posted_line::kind::commit ? "commit" : "reveal";
	if (!read.tag.empty())
		text.append(":").append(read.tag);
	return text + " ";
}

// A refusal with its reason and its code, the same in every language, by
// which a page says it in its reader's.
judgement refused(verdict how, std::string reason, std::size_t who, const char *code)
{
	// The code is set apart from the reason, which stays free text.
	judgement out{how, std::move(reason), {}, who};
	out.code = code;
	return out;
}

} // namespace

// Lines from players go through here, and a silent line among them is refused as malformed.
judgement round::judge(std::string_view posted) const
{
	return judge_line(posted, false);
}

// The room's own stored lines go through here, the only way a silent line is judged.
judgement round::judge_stored(std::string_view stored) const
{
	return judge_line(stored, true);
}

// Does not check the clock itself; it lists the lines that would be due, one for each committed
// player neither revealed nor silent yet.
std::vector<std::string> round::silent_lines_due() const
{
	std::vector<std::string> due;
	if (!parts_.silent || !everyone_committed())
		return due;
	for (std::size_t i = 0; i < players_.size(); ++i)
		if (!players_[i].revealed && !players_[i].silent)
			due.push_back("silent:" + std::string(statement_tag(digest_)) + " " + parts_.names[i]);
	return due;
}

// A repeated silent line for a player already silent is known, so record ignores it.
judgement round::judge_silent(const posted_line &read) const
{
	const player &one = players_[read.who];
	if (!parts_.silent || !everyone_committed() || one.revealed)
		return refused(verdict::refused, "no silent line is due for " + cli::quote(parts_.names[read.who]),
		               read.who, "no-silent-line-due");
	return {one.silent ? verdict::known : verdict::taken,
	        {},
	        "silent:" + std::string(statement_tag(digest_)) + " " + parts_.names[read.who],
	        read.who,
	        read.what};
}

judgement round::judge_withdrawal(const posted_line &read) const
{
	const std::string &name = parts_.names[read.who];
	const player &one = players_[read.who];
	// Once every commitment is in, the pages start to reveal: a player who
	// could withdraw then could wait for the others' words.
	if (everyone_committed())
		return refused(verdict::refused, "every player has committed: nobody may withdraw now", read.who,
		               "withdraw-too-late");
	// A commitment posted without a key cannot be withdrawn.
	if (!one.commitment || one.key.empty())
		return refused(verdict::refused,
		               cli::format("%s has no signed commitment to withdraw", cli::quote(name).c_str()),
		               read.who, "nothing-to-withdraw");
	if (!withdrawn_by(one.key, read.signature, digest_, name, *one.commitment, crypto_))
		return refused(verdict::refused,
		               cli::format("the withdrawal from %s is not signed with the key of the commitment",
		                           cli::quote(name).c_str()),
		               read.who, "unsigned-withdrawal");
	// Taken withdrawals make record clear the player's commitment and key, so that player may
	// commit again.
	return {verdict::taken,
	        {},
	        "withdraw:" + std::string(statement_tag(digest_)) + " " + name + " " + read.signature,
	        read.who,
	        read.what};
}

judgement round::judge_line(std::string_view posted, bool own) const
{
	const posted_line read = read_posted_line(posted, parts_.names);
	// A line without a tag passes this check; only a tag that differs from this statement's is
	// refused.
	if (read.what != posted_line::kind::other && !read.tag.empty() && read.tag != statement_tag(digest_))
		return refused(verdict::refused,
		               "the line is for another setup: it was made for other names, outcomes, rows or round",
		               read.who, "other-setup");
	switch (read.what) {
	case posted_line::kind::commit:
		return judge_commit(read);
	case posted_line::kind::reveal:
		return judge_reveal(read);
	case posted_line::kind::withdraw:
		return judge_withdrawal(read);
	case posted_line::kind::silent:
		if (own)
			return judge_silent(read);
		return refused(verdict::malformed,
		               "a silent line is the room's own: it posts one for each player still silent when the "
		               "deadline passes",
		               read.who, "silent-line-is-the-rooms");
	case posted_line::kind::other:
		break;
	}
	// An unreadable line has no player, so index 0 stands in the judgement, and record never uses
	// it because the verdict is not taken.
	return refused(verdict::malformed, "not a commit or reveal line of one of this room's names", 0, "not-a-line");
}

judgement round::judge_commit(const posted_line &read) const
{
	const std::string &name = parts_.names[read.who];
	const player &one = players_[read.who];
	std::string kept = keyword(read) + name + " " + read.commitment;
	if (!read.key.empty())
		kept.append(" ").append(read.key);
	judgement out{verdict::taken, {}, std::move(kept), read.who, read.what};
	// Posting the same commitment and key again is known and changes nothing. A different one
	// after a first commitment is refused, so a player changes a commitment only by withdrawing
	// it.
	if (one.commitment == read.commitment && one.key == read.key)
		out.how = verdict::known;
	else if (one.commitment)
		out = refused(verdict::refused, cli::format("%s has committed already", cli::quote(name).c_str()),
		              read.who, "committed-already");
	return out;
}

judgement round::judge_reveal(const posted_line &read) const
{
	const std::string &name = parts_.names[read.who];
	const player &one = players_[read.who];
	// A word seen before every commitment is in would let a player who has
	// not committed choose a word that steers the result.
	if (!everyone_committed())
		return refused(verdict::refused,
		               "nobody may reveal until every player has committed; waiting for " + waiting_for(),
		               read.who, "reveal-too-early");
	if (one.silent)
		return refused(verdict::refused,
		               cli::format("the deadline has passed: %s stayed silent, and their part is closed",
		                           cli::quote(name).c_str()),
		               read.who, "silent-past-deadline");
	// label_fault looks only at the first word the line gives, before any word is tried against
	// the commitment.
	if (const std::string fault = label_fault(read.words.front()); !fault.empty())
		return refused(
		        verdict::refused,
		        cli::format("invalid word in the reveal from %s: %s", cli::quote(name).c_str(), fault.c_str()),
		        read.who, "invalid-word");
	// Each word given is tried in turn, and the first one that opens the commitment decides the
	// judgement.
	for (const std::string &word : read.words)
		if (opens(*one.commitment, digest_, name, read.salt, word, crypto_.sha256, one.key)) {
			// A signed commitment is revealed only by its key, against
			// the set of commitments this room holds: a reveal made
			// against another set means some page was shown other lines.
			if (!one.key.empty() &&
			    !signed_by(one.key, read.signature, digest_, name, read.set, read.salt, word, crypto_))
				return refused(
				        verdict::refused,
				        cli::format("the reveal from %s is not signed with the key of the commitment",
				                    cli::quote(name).c_str()),
				        read.who, "unsigned-reveal");
			// The set is recomputed from the room's state at this moment and compared with the one
			// the reveal was signed against.
			if (!one.key.empty() && read.set != set())
				return refused(verdict::refused,
				               cli::format("the reveal from %s was made against other commitments than "
				                           "this room's",
				                           cli::quote(name).c_str()),
				               read.who, "other-commitments");
			std::string kept = keyword(read);
			kept.append(name).append(" ").append(read.salt).append(" ");
			if (!one.key.empty())
				kept.append(read.set).append(" ").append(read.signature).append(" ");
			kept.append(word);
			return {one.revealed ? verdict::known : verdict::taken,
			        {},
			        std::move(kept),
			        read.who,
			        read.what};
		}
	// Reached when no word given opens the commitment.
	return refused(verdict::refused,
	               cli::format("the reveal from %s does not match the commitment", cli::quote(name).c_str()),
	               read.who, "reveal-mismatch");
}

// Any verdict other than taken is ignored. A commit line is read again from its kept text to
// recover the commitment and key, and every kind not named here marks the player revealed.
// Withdrawals stay in lines_, so the transcript keeps them.
void round::record(const judgement &taken)
{
	if (taken.how != verdict::taken)
		return;
	player &one = players_[taken.who];
	if (taken.what == posted_line::kind::commit) {
		const posted_line read = read_posted_line(taken.line, parts_.names);
		one.commitment = read.commitment;
		one.key = read.key;
	} else if (taken.what == posted_line::kind::withdraw) {
		one.commitment.reset();
		one.key.clear();
	} else if (taken.what == posted_line::kind::silent)
		one.silent = true;
	else
		one.revealed = true;
	lines_.push_back(taken.line);
}

} // namespace play
