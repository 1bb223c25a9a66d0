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

// Ed25519: a player signs their reveal with a key made for the one
// commitment, so that the reveal stays bound to the commitments it was made
// against whoever relays it.
using signing_seed = std::array<std::uint8_t, 32>;
using public_key = std::array<std::uint8_t, 32>;
using signature_bytes = std::array<std::uint8_t, 64>;

// The cryptography a words draw needs, handed in by each program from its
// own well-kept library.  A draw that checks no signed line may leave the
// Ed25519 functions empty.
struct cryptography {
	sha256_function sha256 = nullptr;
	public_key (*key_of)(const signing_seed &seed) = nullptr;
	signature_bytes (*sign)(const signing_seed &seed, std::string_view message) = nullptr;
	bool (*verify)(const public_key &key, const signature_bytes &signed_by, std::string_view message) = nullptr;
};

// Hex digits in a salt: 128 random bits.
inline constexpr std::size_t salt_digits = 32;

// Hex digits of a commitment, of a set of commitments' fingerprint, of a
// public key and of a signature.
inline constexpr std::size_t commitment_digits = 64;
inline constexpr std::size_t set_digits = 64;
inline constexpr std::size_t key_digits = 64;
inline constexpr std::size_t signature_digits = 128;

// Hex digits of a statement's digest that a chat's lines carry, so that a
// line for another setup is told apart from a player's mistake.
inline constexpr std::size_t tag_digits = 8;

// "ladder-play words 1", the rows, a line per name and one per outcome: what
// every player agrees to before choosing a word.  A draw whose outcomes are
// placed by the seed says so in a line of its own after the rows, "shuffle";
// a round named by the host, so that one week's lines open nothing of the
// next week's, says "round ROUND" after that.  A draw without them has the
// statement it always had.
// What a player who never reveals takes, once the room's deadline has
// passed: "silent SECONDS OUTCOME" in the statement, after the round.  The
// deadline runs from the last commitment; the room's server, which keeps
// the time, posts "silent:TAG NAME" for each player still silent then, and
// the draw goes on with OUTCOME for them.
struct silent_rule {
	int seconds = 0;
	std::string outcome;
	bool operator==(const silent_rule &) const = default;
};
inline constexpr int min_deadline = 60;
inline constexpr int max_deadline = 7 * 24 * 60 * 60;

std::string statement_text(int rows, const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                           bool shuffled = false, std::string_view round = {},
                           const std::optional<silent_rule> &silent = std::nullopt);

// A statement read back into its parts, or nothing when the text is not
// one in the form statement_text() writes (its labels and rows are not
// checked here).
struct statement_parts {
	int rows = 0;
	bool shuffled = false;
	std::string round;
	std::optional<silent_rule> silent;
	std::vector<std::string> names;
	std::vector<std::string> outcomes;
};
std::optional<statement_parts> read_statement(std::string_view text);

// The statement followed by a "word WORD" line per name, in the names' order;
// an empty word stands for a player who stayed silent past the deadline,
// and is the line "silent" (no word is empty).
std::string words_text(std::string_view statement, const std::vector<std::string> &words);

// The seed a words draw is drawn from: the first four bytes of the digest,
// big-endian.
std::uint32_t seed_from_digest(const sha256_digest &digest) noexcept;

// Lowercase hex, two digits a byte.
std::string hex_text(std::span<const std::uint8_t> bytes);

// Reads lowercase hex of exactly two digits a byte into bytes; false when
// the text is not that.
bool read_hex(std::string_view text, std::span<std::uint8_t> bytes);

// Whether text is exactly `digits` lowercase hex digits.
bool is_hex(std::string_view text, std::size_t digits);

// The text a player's commitment is the hash of.  A signed commitment
// (KEY not empty) is "ladder-play commit 2" and binds the key too, so that
// nobody can pass another key off as the player's; one without is the
// commitment lines always made before.
std::string commitment_text(std::string_view statement_digest, std::string_view name, std::string_view salt,
                            std::string_view word, std::string_view key = {});

// The text whose SHA-256 fingerprints a draw's set of commitments: the
// statement's digest, then each name's commitment (and key, for a signed
// one) in the names' order.  Every signed reveal names the fingerprint of
// the set its player saw.
std::string commitment_set_text(std::string_view statement_digest, const std::vector<std::string> &names,
                                const std::vector<std::string> &commitments, const std::vector<std::string> &keys);

// The text a signed reveal's signature is made over.
std::string reveal_message(std::string_view statement_digest, std::string_view name, std::string_view set,
                           std::string_view salt, std::string_view word);

// One player's part in a chat draw, as read back from the pasted lines.
struct pledge {
	std::string name;
	std::string commitment; // 64 hex digits
	std::string salt;       // salt_digits hex digits
	std::string word;       // empty for a player silent past the deadline
	std::string key;        // a signed commitment's public key, or empty
	bool silent = false;
};

// The first tag_digits hex digits of a statement's digest.
std::string_view statement_tag(std::string_view digest);

// A line of a chat read as a commit or reveal line, or as neither.
struct posted_line {
	enum class kind { other, commit, reveal, silent, withdraw };
	kind what = kind::other;
	// The statement's tag after the keyword, "commit:TAG"; empty for a line
	// made before lines carried one.
	std::string tag;
	std::size_t who = 0;    // the name's place among the names
	std::string commitment; // a commit line's 64 hex digits
	std::string key;        // a signed commit line's public key, or empty
	std::string salt;       // a reveal line's salt_digits hex digits
	std::string set;        // a signed reveal's fingerprint of the commitments, or empty
	std::string signature;  // a signed reveal's or a withdrawal's signature, or empty
	// The words a reveal may stand for: the word without the blanks around
	// it, then the word as it stood with them, when it differs and is a
	// word, for a commitment made to a word with blanks before commitments
	// refused them.
	std::vector<std::string> words;
};

// Looks for "commit:TAG NAME HASH" or "reveal:TAG NAME SALT WORD", or the
// same without ":TAG", or "silent:TAG NAME" or "withdraw:TAG NAME SIGNATURE",
// anywhere in a line, after whatever a chat puts
// before it.  A signed commit line adds the key after the hash, "commit:TAG
// NAME HASH KEY", and a signed reveal line the fingerprint of the
// commitments and the signature before the word, "reveal:TAG NAME SALT SET
// SIGNATURE WORD".  The line is read composed
// (NFC), as every label is, and without the line ends and blanks that
// chats and editors leave at its end.
posted_line read_posted_line(std::string_view raw, const std::vector<std::string> &names);

// Whether the salt and word open NAME's commitment (with its key, for a
// signed one) to the statement whose digest is given.
bool opens(std::string_view commitment, std::string_view statement_digest, const std::string &name,
           std::string_view salt, std::string_view word, sha256_function sha256, std::string_view key = {});

// The text a withdrawal's signature is made over: "withdraw:TAG NAME
// SIGNATURE" takes back NAME's commitment, signed with its key, while not
// every player has committed.
std::string withdrawal_message(std::string_view statement_digest, std::string_view name, std::string_view commitment);
// Whether a withdrawal's signature is KEY's over the commitment.
bool withdrawn_by(std::string_view key, std::string_view signature, std::string_view statement_digest,
                  std::string_view name, std::string_view commitment, const cryptography &crypto);

// Whether a signed reveal's signature is KEY's over what it reveals and
// the set it names.
bool signed_by(std::string_view key, std::string_view signature, std::string_view statement_digest,
               std::string_view name, std::string_view set, std::string_view salt, std::string_view word,
               const cryptography &crypto);

// A player's own part in a signed commitment, as the line they keep to
// themselves until they reveal: "secret:TAG NAME SALT SEED WORD", SEED
// being the Ed25519 key's.  The seed is never posted: whoever holds it can
// sign the player's reveal against any commitments.
struct kept_secret {
	std::string tag;
	std::size_t who = 0;
	std::string salt;
	std::string seed;
	std::string word;
};
std::string secret_line(std::string_view tag, std::string_view name, std::string_view salt, std::string_view seed,
                        std::string_view word);
// The secret line read back, or nothing when the line is not one.
std::optional<kept_secret> read_secret_line(std::string_view raw, const std::vector<std::string> &names);

// Every name's commitment among a chat's lines, and the fingerprint of
// them all, as a signed reveal names it; or why there is no such set yet
// (a name has not committed, or has committed twice differently).
struct commitment_set {
	std::string error;
	std::vector<std::string> commitments;
	std::vector<std::string> keys;
	std::string fingerprint;
};
commitment_set find_commitment_set(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                                   std::string_view statement_digest, const cryptography &crypto);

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
// the draw, with a note.  A signed commitment needs a reveal signed with
// its key against this draw's set of commitments: a reveal signed against
// another set refuses the draw, naming its player, since someone showed
// the players different lines.
checked_reveals check_reveals(const std::vector<std::string> &lines, const std::vector<std::string> &names,
                              std::string_view statement, const cryptography &crypto);

} // namespace play

#endif
