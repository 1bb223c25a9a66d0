// A draw of ladder-play composed from its options and a time: everything it
// shows, as text, with no terminal, file descriptor or clock behind it.  The
// terminal's reveal, the pipe, --json and the page only present it.
#ifndef LADDER_PLAY_DRAW_HPP
#define LADDER_PLAY_DRAW_HPP

#include "drawing.hpp"
#include "options.hpp"
#include "report.hpp"
#include "words.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace play {

struct composed_draw {
	// Why the input was refused, one line without the program's name; empty
	// when it was not.
	std::string error;
	// With an error, the exit status: 2 for a command line or labels at
	// fault, 1 for a chat draw whose reveals do not hold.
	int status = 0;
	// What the refusal is about, where it is about one thing the page asks.
	fault_about about = fault_about::nothing;
	// What a chat draw read and left out, a line each, for standard error.
	std::vector<std::string> notes;
	// The draw and its picture; nothing for --odds or a refusal.
	std::optional<draw_record> record;
	// --odds: the shape's table of odds, which the text sets out.
	std::optional<odds_table> odds;
	std::optional<drawing> picture;
	// What standard output gets when nothing is animated: the picture and
	// the lines after it, the JSON object, or the table of odds.
	std::string text;

	// The lines that follow the picture: a blank line, the results with the
	// names in the given colours, a blank line, the fairness line and the
	// audit line.
	[[nodiscard]] std::string after_picture(const palette &colours) const;
	// Returns the draw's fairness line, as after_picture() sets it out.
	[[nodiscard]] std::string fairness_text() const;
};

// Composes what the options ask for, drawn at the given second, or from the
// words, hashed with the given SHA-256, in a words draw.  The names,
// outcomes, words and reveal lines are the options' own: files named by the
// options are read before, and words asked for, by the caller.  Every
// label and word is taken composed (NFC), whatever form it was given in,
// here and by the functions below.
composed_draw compose_draw(const options &given, std::int64_t seconds, const cryptography &crypto);

struct composed_statement {
	std::string error; // as composed_draw's, always with status 2
	std::string text;
	fault_about about = fault_about::nothing;
};

// The statement that the players of a words draw agree to, or why the
// options cannot make one.
composed_statement compose_statement(const options &given);

// The statement NAME commits to in a chat draw, or why NAME cannot commit
// (the options describe no draw, or NAME is not one of its names).
composed_statement commitment_statement(const options &given, const std::string &name);

// NAME's two lines for a chat draw of that statement: "commit:TAG NAME HASH
// KEY" to post now, and the secret line "secret:TAG NAME SALT SEED WORD" to
// keep until every commitment is in, TAG being the statement's and KEY the
// public key of the Ed25519 key made from SEED; or why the word cannot be
// one (status 2).
composed_statement compose_commitment(const std::string &statement, const std::string &given_name,
                                      const std::string &salt, const std::string &seed, const std::string &given_word,
                                      const cryptography &crypto);

// The reveal line of the player whose secret line is the first among the
// lines, signed against the commitments among them (a chat's or a room's
// transcript), or why it cannot be made yet: a name has not committed, or
// the player's own commitment among the lines is not the one their secret
// made.
composed_statement compose_reveal(const std::string &statement, const std::vector<std::string> &names,
                                  const std::vector<std::string> &lines, const cryptography &crypto);

// The withdrawal line of the player whose secret line is the first among
// the lines, "withdraw:TAG NAME SIGNATURE", which takes back their
// commitment while not every player has committed; or why it cannot be made.
composed_statement compose_withdrawal(const std::string &statement, const std::vector<std::string> &names,
                                      const std::vector<std::string> &lines, const cryptography &crypto);

} // namespace play

#endif
