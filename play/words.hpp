// A draw nobody can rig: every player adds a secret word, and the seed is
// the SHA-256 of the statement of the draw and all the words.  One honest
// player is enough to make the result unknowable beforehand, the host's
// included, and anyone can check it afterwards with sha256sum.
//
// Here are the texts that are hashed and the reading of a chat's commit and
// reveal lines.  The hash itself is handed in, so that each program brings
// its own well-kept SHA-256: libcrypto's on the terminal, libsodium's in the
// page's module.
#ifndef LADDER_PLAY_WORDS_HPP
#define LADDER_PLAY_WORDS_HPP

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace play {

using sha256_digest = std::array<std::uint8_t, 32>;
using sha256_function = sha256_digest (*)(std::string_view bytes);

// Hex digits in a salt: 128 random bits.
inline constexpr std::size_t salt_digits = 32;

// Hex digits of a statement's digest that a chat's lines carry, so that a
// line for another setup is told apart from a player's mistake.
inline constexpr std::size_t tag_digits = 8;

// "ladder-play words 1", the rows, a line per name and one per outcome: what
// every player agrees to before choosing a word.  A draw whose outcomes are
// placed by the seed says so in a line of its own after the rows, "shuffle";
// a round named by the host, so that one week's lines open nothing of the
// next week's, says "round ROUND" after that.  A draw without them has the
// statement it always had.
std::string statement_text(int rows, const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                           bool shuffled = false, std::string_view round = {});

// A statement read back into its parts, or nothing when the text is not
// one in the form statement_text() writes (its labels and rows are not
// checked here).
struct statement_parts {
	int rows = 0;
	bool shuffled = false;
	std::string round;
	std::vector<std::string> names;
	std::vector<std::string> outcomes;
};
std::optional<statement_parts> read_statement(std::string_view text);

// The statement followed by a "word WORD" line per name, in the names' order.
std::string words_text(std::string_view statement, const std::vector<std::string> &words);

// The seed a words draw is drawn from: the first four bytes of the digest,
// big-endian.
std::uint32_t seed_from_digest(const sha256_digest &digest) noexcept;

// Lowercase hex, two digits a byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

// The text a player's commitment is the hash of.
std::string commitment_text(std::string_view statement_digest, std::string_view name, std::string_view salt,
                            std::string_view word);

// One player's part in a chat draw, as read back from the pasted lines.
struct pledge {
	std::string name;
	std::string commitment; // 64 hex digits
	std::string salt;       // salt_digits hex digits
	std::string word;
};

// The first tag_digits hex digits of a statement's digest.
std::string_view statement_tag(std::string_view digest);

// A line of a chat read as a commit or reveal line, or as neither.
struct posted_line {
	enum class kind { other, commit, reveal };
	kind what = kind::other;
	// The statement's tag after the keyword, "commit:TAG"; empty for a line
	// made before lines carried one.
	std::string tag;
	std::size_t who = 0;    // the name's place among the names
	std::string commitment; // a commit line's 64 hex digits
	std::string salt;       // a reveal line's salt_digits hex digits
	// The words a reveal may stand for: the word without the blanks around
	// it, then the word as it stood with them, when it differs and is a
	// word, for a commitment made to a word with blanks before commitments
	// refused them.
	std::vector<std::string> words;
};

// Looks for "commit:TAG NAME HASH" or "reveal:TAG NAME SALT WORD", or the
// same without ":TAG", anywhere in a line, after whatever a chat puts
// before it.  The line is read composed
// (NFC), as every label is, and without the line ends and blanks that
// chats and editors leave at its end.
posted_line read_posted_line(std::string_view raw, const std::vector<std::string> &names);

// Whether the salt and word open NAME's commitment to the statement whose
// digest is given.
bool opens(std::string_view commitment, std::string_view statement_digest, const std::string &name,
           std::string_view salt, std::string_view word, sha256_function sha256);

struct checked_reveals {
	std::vector<pledge> pledges;    // one per name, in the names' order
	std::string error;              // which player's part is missing or wrong
	std::vector<std::string> notes; // lines read but left out of the draw
};

// Reads the "commit NAME HASH" and "reveal NAME SALT WORD" lines among
// others (a pasted chat log, say, with whatever the chat puts before them)
// and checks every name's reveal against its commitment to this statement.
// The lines are those of the log, empty ones included, so that a message
// can name a line by its number.  Lines tagged for another statement are
// left out, with a note.  Every commitment must come before the first
// reveal; one posted after it by a player who had committed is left out of
// the draw, with a note.
checked_reveals check_reveals(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                              std::string_view statement, sha256_function sha256);

} // namespace play

#endif
