// The room's rules with no socket: which lines a room takes, which it
// refuses and why, and that what it keeps reads back from the store.  The
// lines are made by the same code as ladder-play --commit's.
#include "scratch.hpp"

#include <crypto/crypto.hpp>
#include <play/draw.hpp>
#include <play/options.hpp>
#include <play/round.hpp>
#include <room/rooms.hpp>
#include <room/sqlite_store.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

const std::string statement = "ladder-play words 1\nrows 10\nround r1\nname Al\nname Bea\nname Cy\noutcome win\n"
                              "outcome -\noutcome -\n";

const play::cryptography suite{crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign, crypto::ed25519_verify};

// A player's commit line and reveal line, unsigned, as --commit made them
// before reveals were signed: rooms still take them.
struct pair_of_lines {
	std::string commit;
	std::string reveal;
};

pair_of_lines lines_of(const std::string &name, const std::string &word, char salt = '7')
{
	const std::string digest = play::hex_text(crypto::sha256(statement));
	const std::string tag = digest.substr(0, play::tag_digits);
	const std::string salted(32, salt);
	return {"commit:" + tag + " " + name + " " +
	                play::hex_text(crypto::sha256(play::commitment_text(digest, name, salted, word))),
	        "reveal:" + tag + " " + name + " " + salted + " " + word};
}

// A player's signed commit line and secret line, as --commit makes them.
struct signed_player {
	std::string commit;
	std::string secret;
};

signed_player signed_of(const std::string &name, const std::string &word, char seed = '1')
{
	const play::composed_statement made =
	        play::compose_commitment(statement, name, std::string(32, '7'), std::string(64, seed), word, suite);
	EXPECT_EQ(made.error, "");
	const std::size_t end = made.text.find('\n');
	return {made.text.substr(0, end), made.text.substr(end + 1, made.text.size() - end - 2)};
}

// The player's reveal line, signed against the commit lines given, as
// --reveal makes it.
std::string reveal_of(const signed_player &player, const std::vector<std::string> &commits)
{
	std::vector<std::string> lines{player.secret};
	lines.insert(lines.end(), commits.begin(), commits.end());
	const play::composed_statement made = play::compose_reveal(statement, {"Al", "Bea", "Cy"}, lines, suite);
	EXPECT_EQ(made.error, "");
	return made.text.substr(0, made.text.find('\n'));
}

// A line as made before lines carried the statement's tag.
std::string untagged(const std::string &line)
{
	return line.substr(0, 6) + line.substr(line.find(' '));
}

play::round open_round()
{
	play::checked_statement checked = play::check_statement(statement);
	EXPECT_EQ(checked.error, "");
	return {statement, checked.parts, suite};
}

// Posts the lines in turn, recording what the room takes.
std::vector<play::judgement> post(play::round &game, const std::vector<std::string> &lines)
{
	std::vector<play::judgement> judged;
	for (const std::string &line : lines) {
		judged.push_back(game.judge(line));
		game.record(judged.back());
	}
	return judged;
}

// A line judged by a round that has taken the lines before it.
struct round_case {
	const char *what;
	std::vector<std::string> before; // posted first
	std::string line;
	play::verdict how;
	const char *reason;
	std::optional<std::string> code = std::nullopt; // the refusal's code, where the case names one
};

// Judges each case's line in a round of its own that took the lines before
// it: a line taken is recorded, and the round holds one line more.
void expect_judged(const std::vector<round_case> &cases)
{
	for (const round_case &c : cases) {
		play::round game = open_round();
		for (const play::judgement &earlier : post(game, c.before))
			ASSERT_EQ(earlier.how, play::verdict::taken) << c.what;
		const std::size_t held = game.lines().size();
		const play::judgement judged = game.judge(c.line);
		EXPECT_EQ(judged.how, c.how) << c.what;
		EXPECT_EQ(judged.reason, c.reason) << c.what;
		if (c.code) {
			EXPECT_EQ(judged.code, *c.code) << c.what;
		}
		game.record(judged);
		EXPECT_EQ(game.lines().size(), held + (c.how == play::verdict::taken ? 1 : 0)) << c.what;
	}
}

TEST(room_rules, statements_a_room_opens_with)
{
	const struct {
		std::string text;
		const char *error;
	} cases[] = {
	        {statement, ""},
	        {"ladder-play words 1\nrows 3\nshuffle\nname Al\nname Bea\noutcome 1\noutcome 2\n", ""},
	        {"ladder-play words 1\nrows 3\nround week 50\nname Al\nname Bea\noutcome 1\noutcome 2\n", ""},
	        {"ladder-play words 1\nrows 10\nname Al\nname Bea\noutcome -\noutcome -",
	         "not a statement of a words draw"},
	        {"ladder-play words 2\nrows 10\nname Al\nname Bea\noutcome -\noutcome -\n",
	         "not a statement of a words draw"},
	        {"ladder-play words 1\nrows 0\nname Al\nname Bea\noutcome -\noutcome -\n",
	         "rows 0: a ladder has 1 to 10000 rows"},
	        {"ladder-play words 1\nrows 10001\nname Al\nname Bea\noutcome -\noutcome -\n",
	         "rows 10001: a ladder has 1 to 10000 rows"},
	        {"ladder-play words 1\nrows 10\nname Al\nname Al\noutcome -\noutcome -\n",
	         "two players are named 'Al'; each needs a name of their own"},
	        {"ladder-play words 1\nrows 10\nname Al\nname Bea\noutcome -\n",
	         "not a statement ladder-play makes: labels must be composed (NFC), with one outcome per name"},
	        {"ladder-play words 1\nrows 10\nname Al\nname Zoe\xCC\x88\noutcome -\noutcome -\n",
	         "not a statement ladder-play makes: labels must be composed (NFC), with one outcome per name"},
	        {"ladder-play words 1\nrows 10\nname Al\nname \x1b[2J\noutcome -\noutcome -\n",
	         "invalid name $'\\033''[2J': it holds a control character"},
	        {"ladder-play words 1\nrows 10\nname Al\nchat\nname Bea\noutcome -\noutcome -\n",
	         "not a statement of a words draw"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(play::check_statement(c.text).error, c.error) << c.text;
}

// Each name commits once, nobody reveals before everyone has committed, and
// a reveal must open its commitment and be a word.
TEST(room_rules, the_rules_of_a_round)
{
	const pair_of_lines al = lines_of("Al", "apple");
	const pair_of_lines bea = lines_of("Bea", "pear");
	const pair_of_lines cy = lines_of("Cy", "fig");
	const pair_of_lines cy_again = lines_of("Cy", "plum", '8');
	using play::verdict;
	expect_judged({
	        {"a commitment", {}, al.commit, verdict::taken, ""},
	        {"the same commitment again", {al.commit}, al.commit, verdict::known, ""},
	        {"a second, different commitment",
	         {al.commit},
	         lines_of("Al", "other", '9').commit,
	         verdict::refused,
	         "'Al' has committed already"},
	        {"a reveal before everyone has committed",
	         {al.commit, bea.commit},
	         al.reveal,
	         verdict::refused,
	         "nobody may reveal until every player has committed; waiting for 'Cy'"},
	        {"a reveal once everyone has", {al.commit, bea.commit, cy.commit}, al.reveal, verdict::taken, ""},
	        {"the same reveal again", {al.commit, bea.commit, cy.commit, al.reveal}, al.reveal, verdict::known, ""},
	        {"a reveal of another word",
	         {al.commit, bea.commit, cy.commit},
	         cy_again.reveal,
	         verdict::refused,
	         "the reveal from 'Cy' does not match the commitment"},
	        {"a reveal of escape sequences",
	         {al.commit, bea.commit, cy.commit},
	         "reveal Cy " + std::string(32, '7') + " \x1b]0;owned\x07",
	         verdict::refused,
	         "invalid word in the reveal from 'Cy': it holds a control character"},
	        {"a line of no name of the room",
	         {},
	         lines_of("Dee", "x").commit,
	         verdict::malformed,
	         "not a commit or reveal line of one of this room's names"},
	        {"talk", {}, "hello", verdict::malformed, "not a commit or reveal line of one of this room's names"},
	        {"a commitment tagged for another setup",
	         {},
	         "commit:00000000" + al.commit.substr(al.commit.find(' ')),
	         verdict::refused,
	         "the line is for another setup: it was made for other names, outcomes, rows or round"},
	        {"a commitment made before lines had tags", {}, untagged(al.commit), verdict::taken, ""},
	        {"a commitment after the last",
	         {al.commit, bea.commit, cy.commit},
	         cy_again.commit,
	         verdict::refused,
	         "'Cy' has committed already"},
	});
}

// A signed reveal is taken only with its commitment's key's signature, and
// only against the very commitments the room holds: a page shown another
// set (a relay that lied to it) signed a set the room cannot take, and a
// relay that rewrites the set breaks the signature.
TEST(room_rules, signed_reveals_are_bound_to_the_commitments)
{
	const signed_player al = signed_of("Al", "apple");
	const signed_player bea = signed_of("Bea", "pear", '2');
	const signed_player cy = signed_of("Cy", "fig", '3');
	const signed_player fake_cy = signed_of("Cy", "decoy", '4');
	const std::vector<std::string> all{al.commit, bea.commit, cy.commit};
	const std::string reveal = reveal_of(al, all);
	const std::string shown_a_decoy = reveal_of(al, {al.commit, bea.commit, fake_cy.commit});
	// The set and the signature are the two fields after the salt.
	const std::size_t set_at = reveal.find(' ', reveal.find("Al ") + 3) + 1;
	std::string rewritten = reveal;
	rewritten.replace(set_at, play::set_digits, shown_a_decoy.substr(set_at, play::set_digits));
	std::string rewritten_back = shown_a_decoy;
	rewritten_back.replace(set_at, play::set_digits, reveal.substr(set_at, play::set_digits));
	const std::string unsigned_form =
	        reveal.substr(0, set_at) + reveal.substr(set_at + play::set_digits + 1 + play::signature_digits + 1);
	std::string other_key = al.commit;
	other_key.replace(other_key.size() - play::key_digits, play::key_digits, std::string(64, 'b'));
	using play::verdict;
	expect_judged({
	        {"a signed commitment", {}, al.commit, verdict::taken, ""},
	        {"the same again", {al.commit}, al.commit, verdict::known, ""},
	        {"the same commitment with another key",
	         {al.commit},
	         other_key,
	         verdict::refused,
	         "'Al' has committed already"},
	        {"a signed reveal against the room's set", all, reveal, verdict::taken, ""},
	        {"a reveal signed against a set with a decoy's commitment", all, shown_a_decoy, verdict::refused,
	         "the reveal from 'Al' was made against other commitments than this room's"},
	        {"a reveal whose set was rewritten", all, rewritten_back, verdict::refused,
	         "the reveal from 'Al' is not signed with the key of the commitment"},
	        {"a reveal whose set was rewritten to another", all, rewritten, verdict::refused,
	         "the reveal from 'Al' is not signed with the key of the commitment"},
	        {"a signed commitment's reveal without its signature", all, unsigned_form, verdict::refused,
	         "the reveal from 'Al' is not signed with the key of the commitment"},
	        {"the real reveal of a commitment stored with another key",
	         {other_key, bea.commit, cy.commit},
	         reveal,
	         verdict::refused,
	         "the reveal from 'Al' does not match the commitment"},
	});
}

// Until every player has committed, a player may take back their own
// commitment, with its key, and the name is free again: nothing about any
// word can be seen yet, so this gives nobody an edge.
TEST(room_rules, a_player_withdraws_their_own_commitment)
{
	const signed_player al = signed_of("Al", "apple");
	const signed_player al_again = signed_of("Al", "plum", '5');
	const signed_player bea = signed_of("Bea", "pear", '2');
	const signed_player cy = signed_of("Cy", "fig", '3');
	const auto withdrawal = [](const signed_player &player) {
		const std::string text =
		        play::compose_withdrawal(statement, {"Al", "Bea", "Cy"}, {player.secret}, suite).text;
		return text.substr(0, text.size() - 1);
	};
	// Al's withdrawal signed with another key than the commitment's.
	const std::string forged = withdrawal(al_again);
	using play::verdict;
	expect_judged({
	        {"a withdrawal", {al.commit, bea.commit}, withdrawal(al), verdict::taken, "", ""},
	        {"a new commitment after it",
	         {al.commit, bea.commit, withdrawal(al)},
	         al_again.commit,
	         verdict::taken,
	         "",
	         ""},
	        {"a withdrawal with another key",
	         {al.commit},
	         forged,
	         verdict::refused,
	         "the withdrawal from 'Al' is not signed with the key of the commitment",
	         "unsigned-withdrawal"},
	        {"a withdrawal with nothing to withdraw",
	         {bea.commit},
	         withdrawal(al),
	         verdict::refused,
	         "'Al' has no signed commitment to withdraw",
	         "nothing-to-withdraw"},
	        {"a withdrawal once everyone has committed",
	         {al.commit, bea.commit, cy.commit},
	         withdrawal(al),
	         verdict::refused,
	         "every player has committed: nobody may withdraw now",
	         "withdraw-too-late"},
	});
	// The transcript of a withdrawal draws, with the commitment that
	// stands.
	play::round game = open_round();
	post(game, {al.commit, bea.commit, withdrawal(al), al_again.commit, cy.commit});
	const std::vector<std::string> commits{bea.commit, al_again.commit, cy.commit};
	post(game, {reveal_of(al_again, commits), reveal_of(bea, commits), reveal_of(cy, commits)});
	EXPECT_EQ(game.lines().size(), 8U);
	const play::checked_reveals checked = play::check_reveals(game.lines(), {"Al", "Bea", "Cy"}, statement, suite);
	EXPECT_EQ(checked.error, "");
	ASSERT_EQ(checked.pledges.size(), 3U);
	EXPECT_EQ(checked.pledges[0].word, "plum");
}

// A statement with a rule for silent players: a minute after the last
// commitment.
const std::string ruled = "ladder-play words 1\nrows 10\nround r2\nsilent 60 win\nname Al\nname Bea\nname Cy\n"
                          "outcome win\noutcome -\noutcome -\n";

// A player's signed commit line and secret line for the ruled statement.
signed_player ruled_player(const char *name, char seed)
{
	const play::composed_statement lines = play::compose_commitment(
	        ruled, name, std::string(32, '7'), std::string(64, seed), std::string("w") + name, suite);
	const std::size_t end = lines.text.find('\n');
	return {lines.text.substr(0, end), lines.text.substr(end + 1, lines.text.size() - end - 2)};
}

// A room whose statement has a rule for silent players ends: once the
// deadline after the last commitment has passed, it posts a silent line for
// each player who has not revealed, and no reveal of theirs is taken after
// it.  Nobody else may post a silent line.
TEST(room_rules, a_room_with_a_deadline_always_ends)
{
	const signed_player al = ruled_player("Al", '1');
	const signed_player bea = ruled_player("Bea", '2');
	const signed_player cy = ruled_player("Cy", '3');
	const std::vector<std::string> commits{al.commit, bea.commit, cy.commit};
	const auto reveal = [&](const signed_player &player) {
		std::vector<std::string> lines{player.secret};
		lines.insert(lines.end(), commits.begin(), commits.end());
		const std::string text = play::compose_reveal(ruled, {"Al", "Bea", "Cy"}, lines, suite).text;
		return text.substr(0, text.size() - 1);
	};
	const std::string tag = al.commit.substr(7, 8);

	const testing_scratch::scratch_dir scratch;
	room::sqlite_store kept(scratch.path() + "/rooms.sqlite");
	std::int64_t now = 1'000'000;
	std::uint8_t next = 0;
	room::rooms held(
	        kept, suite, [&now] { return now; }, [&now] { return now; },
	        [&next](std::span<std::uint8_t> bytes) {
		        for (std::uint8_t &byte : bytes)
			        byte = next++;
		        return 0;
	        });
	const room::answer opened = held.open(ruled);
	ASSERT_EQ(opened.status, 201) << opened.text;
	const std::string &id = opened.text;
	const room::answer forged = held.post(id, "silent:" + tag + " Cy");
	EXPECT_EQ(forged.status, 400);
	EXPECT_EQ(forged.text, "a silent line is the room's own: it posts one for each player still silent when the "
	                       "deadline passes");
	for (const std::string &line : commits)
		ASSERT_EQ(held.post(id, line).status, 200);
	ASSERT_EQ(held.post(id, reveal(al)).status, 200);
	now += 59;
	EXPECT_EQ(held.close_silent(), 0U);
	ASSERT_EQ(held.post(id, reveal(bea)).status, 200);
	now += 1;
	EXPECT_EQ(held.close_silent(), 1U);
	EXPECT_EQ(held.close_silent(), 0U);
	const room::answer late = held.post(id, reveal(cy));
	EXPECT_EQ(late.status, 409);
	EXPECT_EQ(late.code, "silent-past-deadline");
	EXPECT_EQ(late.text, "the deadline has passed: 'Cy' stayed silent, and their part is closed");
	const play::round *game = held.find(id);
	ASSERT_NE(game, nullptr);
	ASSERT_FALSE(game->lines().empty());
	EXPECT_EQ(game->lines().back(), "silent:" + tag + " Cy");
	// Read back from the store, the room holds the same lines, and the
	// transcript draws, Cy taking the rule's outcome.
	room::rooms again(
	        kept, suite, [&now] { return now; }, [&now] { return now; }, [](std::span<std::uint8_t>) { return 0; });
	const play::round *read_back = again.find(id);
	ASSERT_NE(read_back, nullptr);
	EXPECT_EQ(read_back->transcript(), game->transcript());
	const play::checked_reveals checked = play::check_reveals(game->lines(), {"Al", "Bea", "Cy"}, ruled, suite);
	EXPECT_EQ(checked.error, "");
	ASSERT_EQ(checked.pledges.size(), 3U);
	EXPECT_TRUE(checked.pledges[2].silent);
	EXPECT_EQ(checked.pledges[1].word, "wBea");
}

// A chat's line, with a time and sender before it and blanks after, is kept
// as the bare line; the transcript is the statement and the lines taken.
TEST(room_rules, the_transcript_is_the_statement_and_the_lines_taken)
{
	const pair_of_lines al = lines_of("Al", "apple");
	const pair_of_lines bea = lines_of("Bea", "pear");
	const pair_of_lines cy = lines_of("Cy", "fig");
	play::round game = open_round();
	post(game, {"[10:01] Al: " + al.commit + "  ", bea.commit, cy.commit, cy.reveal, al.reveal});
	EXPECT_FALSE(game.result()) << "drawn before Bea revealed";
	post(game, {bea.reveal + "\r"});
	EXPECT_EQ(game.transcript(), statement + al.commit + "\n" + bea.commit + "\n" + cy.commit + "\n" + cy.reveal +
	                                     "\n" + al.reveal + "\n" + bea.reveal + "\n");
	// Once all have revealed, the round draws what the words draw.
	const std::optional<play::draw_record> drawn = game.result();
	ASSERT_TRUE(drawn);
	EXPECT_EQ(drawn->words, (std::vector<std::string>{"apple", "pear", "fig"}));
	EXPECT_EQ(drawn->seed, play::seed_from_digest(crypto::sha256(play::words_text(statement, drawn->words))));
}

// A room's lines read back from the store after the server that took them
// is gone; a listener hears the lines held and then each new one; a
// second writer of a line number loses.
TEST(room_rules, rooms_live_in_the_store)
{
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/rooms.sqlite";
	std::int64_t now = 1'000'000;
	const auto clock = [&now] { return now; };
	std::uint8_t next = 0;
	const auto random = [&next](std::span<std::uint8_t> bytes) {
		for (std::uint8_t &byte : bytes)
			byte = next++;
		return 0;
	};
	const pair_of_lines al = lines_of("Al", "apple");
	const pair_of_lines bea = lines_of("Bea", "pear");
	std::string id;
	{
		room::sqlite_store kept(file);
		room::rooms held(kept, suite, clock, clock, random);
		const room::answer opened = held.open(statement);
		ASSERT_EQ(opened.status, 201) << opened.text;
		id = opened.text;
		EXPECT_EQ(id, "000102030405060708090a0b0c0d0e0f");
		EXPECT_EQ(held.post(id, al.commit).status, 200);
		// A refusal has a code the page words in its reader's language.
		const room::answer early = held.post(id, al.reveal);
		EXPECT_EQ(early.status, 409);
		EXPECT_EQ(early.code, "reveal-too-early");
		const room::answer hello = held.post(id, "hello");
		EXPECT_EQ(hello.status, 400);
		EXPECT_EQ(hello.code, "not-a-line");
		const room::answer nowhere = held.post("ffffffffffffffffffffffffffffffff", al.commit);
		EXPECT_EQ(nowhere.status, 404);
		EXPECT_EQ(nowhere.code, "no-room");
		EXPECT_EQ(held.open("no statement").status, 400);
		// A room needs a round of its own, or an earlier room's lines
		// would count in it.
		const room::answer unrounded =
		        held.open("ladder-play words 1\nrows 10\nname Al\nname Bea\noutcome -\noutcome -\n");
		EXPECT_EQ(unrounded.status, 400);
		EXPECT_TRUE(unrounded.text.starts_with("a room's statement needs a round of its own"))
		        << unrounded.text;
	}
	room::sqlite_store kept(file);
	room::rooms held(kept, suite, clock, clock, random);
	std::vector<std::string> heard;
	const auto token = held.listen(id, 0, [&heard](const room::message &told) { heard.push_back(*told); });
	ASSERT_TRUE(token);
	EXPECT_EQ(heard, std::vector<std::string>{"0 " + al.commit});
	EXPECT_EQ(held.post(id, bea.commit).status, 200);
	ASSERT_EQ(heard.size(), 2U);
	EXPECT_EQ(heard.back(), "1 " + bea.commit);
	held.stop(id, *token);
	EXPECT_FALSE(kept.add_line(id, {1, room::line_kind::commit, 1, "a line of another server"}));
	// A stored line these rules refuse is damage: said, with the room and
	// the line, never skipped, when the room is read back.
	ASSERT_TRUE(kept.add_line(id, {2, room::line_kind::commit, 2, "commit Cy not-a-commitment"}));
	const std::string damaged =
	        "room " + id +
	        " is damaged in the store: line 2 is refused (not a commit or reveal line of one of "
	        "this room's names)";
	room::rooms fresh(kept, suite, clock, clock, random);
	try {
		(void)fresh.find(id);
		ADD_FAILURE() << "damage skipped in silence";
	} catch (const room::store_error &error) {
		EXPECT_EQ(error.why(), room::store_error::kind::damaged);
		EXPECT_EQ(error.what(), damaged);
	}
	const room::answer answered = fresh.post(id, al.commit);
	EXPECT_EQ(answered.status, 500);
	EXPECT_EQ(answered.text, damaged);
	// Seven days on, the room is gone.
	now += room::room_lifetime;
	EXPECT_EQ(held.find(id), nullptr);
	EXPECT_EQ(held.expire(), 1U);
	EXPECT_FALSE(kept.find_room(id));
}

// Random bytes that count up, so that each room's id is new.
struct counting_bytes {
	std::uint8_t next = 0;
	int operator()(std::span<std::uint8_t> bytes)
	{
		for (std::uint8_t &byte : bytes)
			byte = next++;
		return 0;
	}
};

// The rooms over a store in a scratch folder, with clocks a test sets.
struct held_rooms {
	explicit held_rooms(const room::room_limits &limit = {})
	    : kept(scratch.path() + "/rooms.sqlite"),
	      held(
	              kept, suite, [this] { return wall; }, [this] { return steady; }, counting_bytes{}, limit)
	{
	}
	// Moves the calendar and the steady clock on (or the calendar back).
	void pass(std::int64_t calendar, std::int64_t measured)
	{
		wall += calendar;
		steady += measured;
	}
	testing_scratch::scratch_dir scratch;
	std::int64_t wall = 1'000'000;
	std::int64_t steady = 50;
	room::sqlite_store kept;
	room::rooms held;
};

// A room read back, by a server started again or by another server, takes
// its deadline from the second stored with its last commitment, not from
// the second it was read: restarts cannot put its end off.
TEST(room_rules, a_room_read_back_keeps_its_deadline)
{
	const testing_scratch::scratch_dir scratch;
	room::sqlite_store kept(scratch.path() + "/rooms.sqlite");
	std::int64_t now = 1'000'000;
	const auto clock = [&now] { return now; };
	room::rooms held(kept, suite, clock, clock, counting_bytes{});
	const std::string id = held.open(ruled).text;
	for (const auto &[name, seed] : {std::pair{"Al", '1'}, {"Bea", '2'}, {"Cy", '3'}})
		ASSERT_EQ(held.post(id, ruled_player(name, seed).commit).status, 200);
	now += 50;
	room::rooms again(kept, suite, clock, clock, counting_bytes{});
	ASSERT_NE(again.find(id), nullptr);
	now += 9;
	EXPECT_EQ(again.close_silent(), 0U);
	now += 1;
	EXPECT_EQ(again.close_silent(), 3U) << "the deadline started again when the room was read back";
}

// The rooms' store as a store that other servers write too, as the rooms
// see it, counting the reads of rooms and lines it answers.
struct shared_store final : room::store {
	explicit shared_store(room::store &inside) : kept(inside) {}
	bool add_room(const std::string &id, const std::string &text, std::size_t players,
	              std::int64_t created) override
	{
		return kept.add_room(id, text, players, created);
	}
	std::optional<room::stored_room> find_room(const std::string &id) override
	{
		++reads;
		return kept.find_room(id);
	}
	std::vector<room::kept_line> lines_from(const std::string &id, std::size_t from) override
	{
		++reads;
		return kept.lines_from(id, from);
	}
	bool add_line(const std::string &id, const room::stored_line &line) override { return kept.add_line(id, line); }
	std::size_t expire(std::int64_t before, std::size_t most) override { return kept.expire(before, most); }
	std::size_t count_rooms() override { return kept.count_rooms(); }
	// Standard input stands for the descriptor of the other servers' news,
	// which no test here waits on.
	[[nodiscard]] int changes_descriptor() const override { return 0; }
	room::store &kept;
	std::size_t reads = 0;
};

// A page connecting to a room held here reads nothing from the store: the
// room hears of other servers' lines by itself, and a line whose notice
// never came (written here past the rooms) is read at the next catch-up of
// the rooms listened to.
TEST(room_rules, rooms_held_catch_up_without_a_read_at_every_connect)
{
	held_rooms rooms;
	shared_store kept(rooms.kept);
	const auto clock = [] { return std::int64_t{1'000'000}; };
	room::rooms held(kept, suite, clock, clock, counting_bytes{});
	const std::string id = held.open(statement).text;
	std::vector<std::string> heard;
	ASSERT_TRUE(held.exists(id));
	ASSERT_TRUE(held.listen(id, 0, [&heard](const room::message &told) { heard.push_back(*told); }));
	EXPECT_EQ(kept.reads, 0U) << "a page connecting read the room";
	EXPECT_EQ(held.catch_up_listened(), 0U);
	const std::string commit = lines_of("Al", "apple").commit;
	ASSERT_TRUE(rooms.kept.add_line(id, {0, room::line_kind::commit, 0, commit, 1'000'000}));
	EXPECT_EQ(held.catch_up_listened(), 1U);
	EXPECT_EQ(heard, std::vector<std::string>{"0 " + commit});
	EXPECT_EQ(held.catch_up_listened(), 0U);
}

// Memory holds the rooms somebody listens to and a few more: a room
// nobody listens to is read back from the store when it is next needed.
TEST(room_rules, rooms_leave_memory_when_nobody_listens)
{
	room::room_limits limit;
	limit.idle_rooms = 2;
	held_rooms rooms(limit);
	std::vector<std::string> ids(5);
	for (std::string &id : ids)
		id = rooms.held.open(statement).text;
	EXPECT_EQ(rooms.held.in_memory(), 2U);
	const auto token = rooms.held.listen(ids[0], 0, [](const room::message &) {});
	ASSERT_TRUE(token);
	for (int i = 0; i < 5; ++i)
		rooms.held.open(statement);
	EXPECT_EQ(rooms.held.in_memory(), 3U) << "the room listened to, and two idle ones";
	EXPECT_EQ(rooms.held.post(ids[0], lines_of("Al", "apple").commit).status, 200);
	rooms.held.stop(ids[0], *token);
	EXPECT_EQ(rooms.held.in_memory(), 2U);
	for (const std::string &id : ids) {
		const room::round *game = rooms.held.find(id);
		ASSERT_NE(game, nullptr) << id;
		EXPECT_EQ(game->lines().size(), id == ids[0] ? 1U : 0U) << id;
	}
	EXPECT_EQ(rooms.held.in_memory(), 2U);
}

// One address opens a burst of rooms, then a few a minute; other
// addresses are counted apart, and the store holds at most so many rooms.
TEST(room_rules, opening_rooms_is_limited)
{
	room::room_limits limit;
	limit.room_burst = 3;
	limit.rooms_per_minute = 2;
	limit.max_rooms = 7;
	limit.clients = 3;
	held_rooms rooms(limit);
	const struct {
		const char *what;
		std::int64_t later; // steady seconds before it
		const char *client;
		int status;
		const char *text;
	} cases[] = {
	        {"a first room", 0, "192.0.2.1", 201, ""},
	        {"a second at once", 0, "192.0.2.1", 201, ""},
	        {"the end of the burst", 0, "192.0.2.1", 201, ""},
	        {"one more", 0, "192.0.2.1", 429, "too many rooms opened from this address: try again in a minute"},
	        {"half a minute on", 30, "192.0.2.1", 201, ""},
	        {"and at once again", 0, "192.0.2.1", 429,
	         "too many rooms opened from this address: try again in a minute"},
	        {"another address", 0, "192.0.2.2", 201, ""},
	        {"a third address", 0, "192.0.2.3", 201, ""},
	        {"a fourth, while three are counted", 0, "192.0.2.4", 429,
	         "too many addresses are opening rooms: try again in a minute"},
	        {"the fourth, once the others' buckets have filled again", 600, "192.0.2.4", 201, ""},
	        {"the store holds seven rooms", 0, "192.0.2.4", 507,
	         "this server holds as many rooms as it may: try again when older rooms have expired"},
	        {"a statement is read before it is counted", 0, "192.0.2.5", 400, "not a statement of a words draw"},
	};
	for (const auto &c : cases) {
		rooms.pass(0, c.later);
		const room::answer opened =
		        rooms.held.open(c.status == 400 ? std::string("hello") : statement, c.client);
		EXPECT_EQ(opened.status, c.status) << c.what << ": " << opened.text;
		if (c.status != 201) {
			EXPECT_EQ(opened.text, c.text) << c.what;
		}
	}
	// Rooms that expire make room for new ones.
	rooms.pass(room::room_lifetime, room::room_lifetime);
	EXPECT_EQ(rooms.held.expire(), 7U);
	EXPECT_EQ(rooms.held.open(statement, "192.0.2.4").status, 201);
}

// A room lasts seven days by the calendar, but a clock stepped forward
// while the server runs neither ages it nor expires it; stepped back, it
// makes rooms last longer, and loses none.
TEST(room_rules, a_clock_step_loses_no_room)
{
	const std::int64_t day = std::int64_t{24} * 60 * 60;
	const struct {
		const char *what;
		std::int64_t wall;   // the calendar's step, from the room's opening
		std::int64_t steady; // the time that passed
		bool kept;
	} cases[] = {
	        {"a day on", day, day, true},
	        {"seven days on", 7 * day, 7 * day, false},
	        {"the calendar stepped eight days on", 8 * day, 60, true},
	        {"stepped eight days on, and a day passed", 8 * day, day, true},
	        {"stepped eight days on, and seven passed", 8 * day, 7 * day, false},
	        {"stepped eight days back, and seven passed", -day, 7 * day, true},
	        {"stepped back and forward again, and seven passed", 7 * day, 7 * day, false},
	};
	for (const auto &c : cases) {
		held_rooms rooms;
		const std::string id = rooms.held.open(statement).text;
		rooms.pass(c.wall, c.steady);
		EXPECT_EQ(rooms.held.find(id) != nullptr, c.kept) << c.what;
		EXPECT_EQ(rooms.held.expire(), c.kept ? 0U : 1U) << c.what;
		EXPECT_EQ(rooms.kept.find_room(id).has_value(), c.kept) << c.what;
	}
}

} // namespace
