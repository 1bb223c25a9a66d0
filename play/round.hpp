// The rules of a room: one words draw that players join from their own
// phones, each posting a commit line and, once everyone has committed, a
// reveal line.  Here is only the judging of lines, with no socket, store
// or clock behind it, so that the server, its tests and the page's module
// apply the same rules, and every page checks the result again with
// ladder-play's own reading of the lines.
#ifndef LADDER_PLAY_ROUND_HPP
#define LADDER_PLAY_ROUND_HPP

#include "report.hpp"
#include "words.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace play {

// A statement a room may be opened with: exactly the text ladder-play
// makes for some draw, its labels and rows held to ladder-play's rules.
struct checked_statement {
	std::string error; // one line, or empty
	statement_parts parts;
};
checked_statement check_statement(std::string_view text);

enum class verdict {
	taken,     // a new line, to store and relay
	known,     // the very line the room holds already: nothing to do
	refused,   // against the room's rules: 409
	malformed, // not a commit or reveal line of this room: 400
};

struct judgement {
	verdict how = verdict::malformed;
	std::string reason; // one line, for a refusal
	std::string line;   // the line as the room keeps it, when taken or known
	std::size_t who = 0;
	posted_line::kind what = posted_line::kind::other;
	// A refusal's code, the same in every language, by which a page says
	// it in its reader's: "other-setup", "committed-already"...
	const char *code = "";
};

class round {
public:
	round(std::string statement, statement_parts parts, const cryptography &crypto);

	// What the room makes of a line posted to it.  Nothing changes until
	// the line, once stored, is recorded.  A silent line is the room's own,
	// never a player's: judge() refuses it, and judge_stored() takes it, for
	// the lines the room posted itself or read back from its store.
	[[nodiscard]] judgement judge(std::string_view posted) const;
	[[nodiscard]] judgement judge_stored(std::string_view stored) const;
	void record(const judgement &taken);

	// The silent lines due once the deadline has passed: one for each
	// player who has not revealed, when the statement has a rule for them
	// and every player has committed.
	[[nodiscard]] std::vector<std::string> silent_lines_due() const;
	// The statement's rule for silent players, if it has one.
	[[nodiscard]] const std::optional<silent_rule> &rule_for_silent() const noexcept { return parts_.silent; }

	// Where a player stands: the commitment that counts now (a withdrawn
	// one no longer does) and its key, whether they have revealed, and
	// whether the deadline closed their part.
	struct player {
		std::optional<std::string> commitment;
		std::string key; // a signed commitment's
		bool revealed = false;
		bool silent = false; // closed by the deadline
	};
	// Every player, in the names' order.
	[[nodiscard]] const std::vector<player> &players() const noexcept { return players_; }

	[[nodiscard]] const std::string &statement() const noexcept { return statement_; }
	[[nodiscard]] const std::vector<std::string> &lines() const noexcept { return lines_; }
	[[nodiscard]] bool everyone_committed() const noexcept;
	// The statement, then every line taken, in the order taken.
	[[nodiscard]] std::string transcript() const;
	// Draws the round once every player has revealed or been closed by
	// the deadline, as ladder-play --reveals draws its transcript; nothing
	// before.
	[[nodiscard]] std::optional<draw_record> result() const;

private:
	[[nodiscard]] judgement judge_commit(const posted_line &read) const;
	[[nodiscard]] judgement judge_reveal(const posted_line &read) const;
	[[nodiscard]] judgement judge_silent(const posted_line &read) const;
	[[nodiscard]] judgement judge_withdrawal(const posted_line &read) const;
	[[nodiscard]] judgement judge_line(std::string_view posted, bool own) const;
	[[nodiscard]] std::string waiting_for() const;
	// The fingerprint of every player's commitment, once all are in.
	[[nodiscard]] std::string set() const;

	std::string statement_;
	std::string digest_;
	statement_parts parts_;
	cryptography crypto_;
	std::vector<player> players_;
	std::vector<std::string> lines_;
};

} // namespace play

#endif
