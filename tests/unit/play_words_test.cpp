// A words draw: the seed is the SHA-256 of the statement and every player's
// word.  The hashes are checked against sha256sum, run by the tests, never
// against the code under test.
#include "play_shell.hpp"
#include "process.hpp"
#include "scratch.hpp"

#include <crypto/crypto.hpp>
#include <play/words.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the line that starts with `start` says after it, to the line's end.
std::string line_after(const std::string &text, const std::string &start)
{
	const std::size_t at = text.find("\n" + start);
	if (at == std::string::npos)
		return "(no line starting " + start + ")";
	const std::size_t from = at + 1 + start.size();
	return text.substr(from, text.find('\n', from) - from);
}

// What NAME's commit or reveal line says after the name, whatever tag the
// keyword carries.
std::string part_of(const std::string &text, const std::string &keyword, const std::string &name)
{
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);) {
		const std::size_t blank = line.find(' ');
		if (line.starts_with(keyword) && blank != std::string::npos &&
		    line.compare(blank + 1, name.size() + 1, name + " ") == 0)
			return line.substr(blank + 2 + name.size());
	}
	return "(no " + keyword + " line of " + name + ")";
}

// A sed script that takes the statement's tag off commit and reveal lines,
// as they were made before lines carried one.
constexpr const char *untag = R"(s/^\([a-z]*\):[0-9a-f]*/\1/)";

// The SHA-256 of what printf makes of the format, by sha256sum.
std::string sha256sum(const std::string &format)
{
	return play_shell("printf '" + format + "' | sha256sum").out.substr(0, 64);
}

// A player's commit and reveal lines made by hand, as anyone can with
// sha256sum and the documented texts, for a word --commit would refuse.
// The statement and word are printf formats.
std::string hand_made_lines(const std::string &statement, const std::string &name, const std::string &word)
{
	const std::string salt(32, '5');
	const std::string commitment = sha256sum("ladder-play commit 1\\n" + sha256sum(statement) + "\\nname " + name +
	                                         "\\nsalt " + salt + "\\nword " + word + "\\n");
	return "commit " + name + " " + commitment + "\nreveal " + name + " " + salt + " " +
	       play_shell("printf '" + word + "'").out + "\n";
}

// The lines of a chat round as its players post them: every commit line,
// then every reveal line, each in the order made.
std::string in_turn(const std::string &lines)
{
	std::string commits;
	std::string reveals;
	std::istringstream in(lines);
	for (std::string line; std::getline(in, line);)
		(line.starts_with("reveal") ? reveals : commits) += line + "\n";
	return commits + reveals;
}

// Each player's commit line, made by --commit, and reveal line, made by
// --reveal from the player's secret line and every commit line (the extra
// ones too): a pair of lines a player, in the players' order.  Names are
// as a shell takes them.
std::string lines_of_players(const std::string &shape, const std::vector<std::pair<std::string, std::string>> &players,
                             const std::string &extra_commits = "")
{
	std::vector<std::string> commits;
	std::vector<std::string> secrets;
	std::string every_commit = extra_commits;
	for (const auto &[name, word] : players) {
		std::string command = "ladder-play --commit=" + name;
		command.append(" -w '").append(word).append("'").append(shape);
		const auto made = play_shell(command);
		EXPECT_EQ(made.exit_status, 0) << made.err;
		const std::size_t end = made.out.find('\n') + 1;
		commits.push_back(made.out.substr(0, end));
		secrets.push_back(made.out.substr(end));
		every_commit += commits.back();
	}
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/mine";
	std::string lines;
	for (std::size_t i = 0; i < players.size(); ++i) {
		std::ofstream(file, std::ios::binary) << secrets[i] << every_commit;
		const auto reveal = play_shell(std::string("ladder-play --reveal=").append(file).append(shape));
		EXPECT_EQ(reveal.exit_status, 0) << reveal.err;
		lines += commits[i] + reveal.out;
	}
	return lines;
}

// Runs ladder-play --reveals on the lines, from a file.
testing_process::outcome reveal_draw(const std::string &lines, const std::string &shape)
{
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/chat";
	std::ofstream(file, std::ios::binary) << lines;
	return play_shell("ladder-play --reveals=" + file + shape);
}

// The FIPS 180-4 examples, and one that takes two blocks of padding.
TEST(play_words, sha256_is_the_standard_one)
{
	const struct {
		std::string message;
		const char *digest;
	} cases[] = {
	        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
	        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
	        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
	         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
	        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(play::hex_text(crypto::sha256(c.message)), c.digest) << c.message.substr(0, 10);
}

TEST(play_words, salts_are_random)
{
	std::array<std::uint8_t, 16> first{};
	std::array<std::uint8_t, 16> second{};
	ASSERT_EQ(crypto::random_bytes(first), 0);
	ASSERT_EQ(crypto::random_bytes(second), 0);
	EXPECT_NE(first, second);
}

// The words text is written out here by printf and hashed by sha256sum; the
// seed is its first four bytes.
TEST(play_words, the_seed_is_the_hash_of_the_words_text)
{
	const struct {
		const char *options; // as given to ladder-play
		const char *text;    // the words text, for printf
	} cases[] = {
	        {"-w apple -w pear Al Bea", "ladder-play words 1\\nrows 10\\nname Al\\nname Bea\\noutcome -\\n"
	                                    "outcome -\\nword apple\\nword pear\\n"},
	        {"--rows=3 -o '1st prize' -w 'a word with spaces' -w 김밥 -w '$HOME' 'Mary Ann' 김철수 Zoë",
	         "ladder-play words 1\\nrows 3\\nname Mary Ann\\nname 김철수\\nname Zoë\\noutcome 1st prize\\n"
	         "outcome -\\noutcome -\\nword a word with spaces\\nword 김밥\\nword $HOME\\n"},
	        // --fair settles the rows before they are hashed.
	        {"--fair -w x -w y -w z Al Bea Cy", "ladder-play words 1\\nrows 11\\nname Al\\nname Bea\\nname Cy\\n"
	                                            "outcome -\\noutcome -\\noutcome -\\nword x\\nword y\\nword z\\n"},
	        // Outcomes placed by the draw take a line of their own.
	        {"--shuffle --winners=1 -w x -w y Al Bea",
	         "ladder-play words 1\\nrows 10\\nshuffle\\nname Al\\nname Bea\\n"
	         "outcome winner\\noutcome -\\nword x\\nword y\\n"},
	};
	for (const auto &c : cases) {
		const auto drawn = play_shell(std::string("ladder-play ") + c.options);
		ASSERT_EQ(drawn.exit_status, 0) << c.options << "\n" << drawn.err;
		const auto hashed = play_shell(std::string("printf '") + c.text + "' | sha256sum | cut -c1-64");
		const std::string digest = hashed.out.substr(0, 64);
		const std::string audit = line_after(drawn.out, "Draw: words SHA-256 ");
		EXPECT_EQ(audit.substr(0, 64), digest) << c.options;
		const std::string seed = std::to_string(std::stoul(digest.substr(0, 8), nullptr, 16));
		EXPECT_EQ(audit.substr(64, 7 + seed.size() + 1), ", seed " + seed + ";") << c.options;
	}
}

// Ten names by ten rows from a words seed is ladder's board for that seed,
// and one word changed draws another ladder.
TEST(play_words, ten_by_ten_is_ladders_board_for_the_seed)
{
	const std::string names = " -o A -o B -o C -o D -o E -o F -o G -o H -o I -o J A B C D E F G H I J";
	std::string words;
	for (int i = 0; i < 10; ++i)
		words += " -w word" + std::to_string(i);
	const auto played = play_shell("ladder-play" + words + names);
	ASSERT_EQ(played.exit_status, 0) << played.err;
	const std::string audit = line_after(played.out, "Draw: words SHA-256 ");
	const std::string seed = audit.substr(71, audit.find(';') - 71);
	const auto replayed = play_shell("ladder-replay --utf8 @" + seed);
	ASSERT_EQ(replayed.exit_status, 0) << seed;
	std::string bottom(20, ' ');
	for (char name = 'A'; name <= 'J'; ++name) {
		const char post = line_after(played.out, std::string(1, name) + " -> ").front();
		bottom[2 * static_cast<std::size_t>(post - 'A') + 1] = name;
	}
	const std::string last = replayed.out.substr(replayed.out.rfind('\n', replayed.out.size() - 2) + 1);
	EXPECT_EQ(bottom + "\n", last);

	const auto changed = play_shell("ladder-play" + words.substr(0, words.size() - 1) + "X" + names);
	EXPECT_NE(changed.out.substr(0, changed.out.find("\n\n")), played.out.substr(0, played.out.find("\n\n")));
}

// The words are listed for every player to check, and --json carries them
// with the hash; the time, which played no part, is null.
TEST(play_words, what_a_words_draw_says)
{
	const auto drawn = play_shell("ladder-play -w 'my word' -w other Al Bea");
	ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_NE(drawn.out.find("\nWords:\n  Al: my word\n  Bea: other\nDraw: words SHA-256 "), std::string::npos)
	        << drawn.out;
	EXPECT_TRUE(line_after(drawn.out, "Draw: ")
	                    .ends_with("; to draw it again: ladder-play --rows=10 -w 'my word' -w other "
	                               "Al Bea"))
	        << drawn.out;
	const auto json = play_shell("ladder-play --json -w 'my word' -w other Al Bea");
	for (const char *key :
	     {R"({"time": null, "seed": )", R"("words": ["my word", "other"])", R"("words_sha256": ")",
	      R"("command": "ladder-play --rows=10 -w 'my word' -w other Al Bea")"})
		EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;
	EXPECT_EQ(json.out.find("commitments"), std::string::npos);
}

// Each player commits, then reveals; the reveals draw what the same words
// given with -w draw.  The commitment is checked with sha256sum, from the
// digest of the statement.
TEST(play_words, commit_and_reveal)
{
	const std::string shape = " -o prize Al Bea 'Bea Lee'";
	std::string log =
	        in_turn(lines_of_players(shape, {{"Al", "one"}, {"Bea", "three"}, {"'Bea Lee'", "two words"}}));
	const std::string statement =
	        R"(ladder-play words 1\nrows 10\nname Al\nname Bea\nname Bea Lee\noutcome prize\noutcome -\noutcome -\n)";
	const std::string digest = play_shell("printf '" + statement + "' | sha256sum | cut -c1-64").out.substr(0, 64);
	// Each line carries the statement's tag, the first digits of its digest.
	const std::string tag = ":" + digest.substr(0, 8) + " ";
	const std::string revealed_part = line_after("\n" + log, "reveal" + tag + "Bea Lee ");
	const std::string salt = revealed_part.substr(0, 32);
	const std::string set = revealed_part.substr(33, 64);
	const std::string signature = revealed_part.substr(98, 128);
	const std::string committed = line_after("\n" + log, "commit" + tag + "Bea Lee ");
	const std::string key = committed.substr(65);
	ASSERT_EQ(key.size(), 64U) << committed;
	// The commitment binds the key, by the documented text.
	const std::string commitment = sha256sum("ladder-play commit 2\\n" + digest + "\\nname Bea Lee\\nkey " + key +
	                                         "\\nsalt " + salt + "\\nword two words\\n");
	EXPECT_EQ(committed.substr(0, 64), commitment) << log;
	// The set is the fingerprint of every commit line, in the names' order.
	std::string set_text = "ladder-play set 2\\n" + digest + "\\n";
	for (const char *name : {"Al", "Bea", "Bea Lee"})
		set_text += "commit " + std::string(name) + " " + line_after("\n" + log, "commit" + tag + name + " ") +
		            "\\n";
	EXPECT_EQ(set, sha256sum(set_text));
	// The signature is Ed25519's over the documented text, as libcrypto,
	// another library than the one that made it, checks it.
	const testing_scratch::scratch_dir scratch;
	const auto checked =
	        play_shell("cd " + scratch.path() + " && printf '302a300506032b6570032100" + key +
	                   "' | xxd -r -p | openssl pkey -pubin -inform DER -out key.pem && printf '" + signature +
	                   "' | xxd -r -p >sig && printf 'ladder-play reveal 2\\n" + digest + "\\nname Bea Lee\\nset " +
	                   set + "\\nsalt " + salt +
	                   "\\nword two words\\n' >message && openssl pkeyutl -verify -pubin -inkey key.pem "
	                   "-rawin -in message -sigfile sig");
	EXPECT_EQ(checked.exit_status, 0) << checked.out << checked.err;
	EXPECT_NE(checked.out.find("Signature Verified Successfully"), std::string::npos) << checked.out;

	const std::string direct = play_shell("ladder-play -w one -w three -w 'two words'" + shape).out;
	const auto revealed = play_shell("printf '%s' '" + log + "' | ladder-play --reveals=-" + shape);
	ASSERT_EQ(revealed.exit_status, 0) << revealed.err;
	EXPECT_EQ(revealed.out, direct);

	// A chat log: times and senders before the lines, talk between them.
	const auto chat = play_shell("printf '%s' '" + log +
	                             "' | sed 's/^/[12:01] someone: /; 1i\\\nready? commit now' |"
	                             " ladder-play --reveals=- --json" +
	                             shape);
	ASSERT_EQ(chat.exit_status, 0) << chat.err;
	EXPECT_NE(chat.out.find(R"("commitments": [{"name": "Al", "commitment": ")"), std::string::npos) << chat.out;
	EXPECT_NE(chat.out.find(", \"salt\": \"" + salt + "\"}"), std::string::npos) << chat.out;
}

// A reveal is signed against the commitments its player saw.  A relay that
// showed one player a commitment nobody made, to learn their word before
// the real one is in, leaves a reveal signed against another set, and the
// draw is refused, naming the player; a relay that rewrites the set breaks
// the signature.  --reveal signs only once every name has committed, and
// never against a commitment in the player's name that is not theirs.
TEST(play_words, signed_reveals)
{
	const std::string shape = " -o prize Al Bea";
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/mine";
	const auto commit = [&shape](const char *name, const char *word) {
		const std::string made =
		        play_shell(std::string("ladder-play --commit=") + name + " -w " + word + shape).out;
		const std::size_t end = made.find('\n') + 1;
		return std::pair{made.substr(0, end), made.substr(end)};
	};
	const auto reveal = [&](const std::string &lines) {
		std::ofstream(file, std::ios::binary) << lines;
		return play_shell("ladder-play --reveal=" + file + shape).out;
	};
	const auto [al_commit, al_secret] = commit("Al", "one");
	const auto [bea_commit, bea_secret] = commit("Bea", "two");
	const std::string decoy_commit = commit("Bea", "decoy").first;
	const std::string al_reveal = reveal(al_secret + al_commit + bea_commit);
	const std::string bea_reveal = reveal(bea_secret + al_commit + bea_commit);
	// Al is shown a decoy in Bea's name, and reveals against it.
	const std::string al_fooled = reveal(al_secret + al_commit + decoy_commit);
	const std::string honest = al_commit + bea_commit + al_reveal + bea_reveal;
	// Al's reveal against the decoy, its set rewritten to the real one.
	std::string rewritten = al_fooled;
	const std::size_t set_at = rewritten.find(' ', rewritten.find(" Al ") + 4) + 1;
	rewritten.replace(set_at, 64, al_reveal.substr(set_at, 64));
	const std::string other_al_secret = commit("Al", "one").second;

	const struct {
		const char *what;
		std::string chat;
		const char *err;
	} refused[] = {
	        {"a reveal signed against a decoy's commitment", al_commit + bea_commit + al_fooled + bea_reveal,
	         "ladder-play: the reveal from 'Al' on line 3 was made against other commitments than these: the "
	         "players were shown different lines\n"},
	        {"a reveal whose set was rewritten", al_commit + bea_commit + rewritten + bea_reveal,
	         "ladder-play: line 3: a reveal in the name of 'Al' that their key did not sign is not part of the "
	         "draw\nladder-play: the reveal from 'Al' does not match the commitment\n"},
	};
	for (const auto &c : refused) {
		const auto drawn = reveal_draw(c.chat, shape);
		EXPECT_EQ(drawn.exit_status, 1) << c.what;
		EXPECT_EQ(drawn.out, "") << c.what;
		EXPECT_EQ(drawn.err, c.err) << c.what;
	}
	EXPECT_EQ(reveal_draw(honest, shape).exit_status, 0);

	const struct {
		const char *what;
		std::string lines;
		const char *err;
	} not_yet[] = {
	        {"no secret line", al_commit,
	         "ladder-play: no secret line of one of the names (\"secret:TAG NAME SALT SEED WORD\"), as --commit "
	         "writes it\n"},
	        {"before every name has committed", al_secret + al_commit,
	         "ladder-play: not everyone has committed yet: waiting for 'Bea'\n"},
	        {"someone else's commitment in the name", other_al_secret + al_commit + bea_commit,
	         "ladder-play: the commitment from 'Al' among these lines is not the one this secret made: someone "
	         "else has committed in that name\n"},
	        {"a secret of another setup", al_secret + honest,
	         "ladder-play: the secret line of 'Al' is for another setup (other names, outcomes, rows or round)\n"},
	};
	for (const auto &c : not_yet) {
		const std::string shape_used = c.what == std::string("a secret of another setup") ? " --rows=9" : "";
		std::ofstream(file, std::ios::binary) << c.lines;
		const auto made =
		        play_shell(std::string("ladder-play --reveal=").append(file).append(shape_used).append(shape));
		EXPECT_EQ(made.exit_status, 1) << c.what;
		EXPECT_EQ(made.out, "") << c.what;
		EXPECT_EQ(made.err, c.err) << c.what;
	}
}

// A player may take back their own commitment with --withdraw, until every
// player has committed, and commit again; a withdrawal after that is left
// out, with a note.
TEST(play_words, a_commitment_withdrawn_frees_the_name)
{
	const std::string shape = " Al Bea";
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/mine";
	const auto run_with = [&](const std::string &option, const std::string &lines) {
		std::ofstream(file, std::ios::binary) << lines;
		const auto made = play_shell("ladder-play " + option + "=" + file + shape);
		EXPECT_EQ(made.exit_status, 0) << made.err;
		return made.out;
	};
	const auto commit = [&shape](const char *name, const char *word) {
		const std::string made =
		        play_shell(std::string("ladder-play --commit=") + name + " -w " + word + shape).out;
		const std::size_t end = made.find('\n') + 1;
		return std::pair{made.substr(0, end), made.substr(end)};
	};
	const auto [mistake, mistake_secret] = commit("Al", "wrong");
	const auto [al, al_secret] = commit("Al", "one");
	const auto [bea, bea_secret] = commit("Bea", "two");
	const std::string withdrawal = run_with("--withdraw", mistake_secret);
	EXPECT_TRUE(withdrawal.starts_with("withdraw:")) << withdrawal;
	const std::string commits = mistake + withdrawal + al + bea;
	const std::string reveals =
	        run_with("--reveal", al_secret + commits) + run_with("--reveal", bea_secret + commits);
	const auto drawn = reveal_draw(commits + reveals, shape);
	EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_EQ(drawn.out, play_shell("ladder-play -w one -w two" + shape).out);
	// Once both have committed, a withdrawal counts for nothing.
	const auto late = reveal_draw(mistake + bea + withdrawal + al, shape);
	EXPECT_EQ(late.exit_status, 1);
	EXPECT_EQ(late.err, "ladder-play: line 3: the withdrawal from 'Al' is not part of the draw: a player may "
	                    "withdraw only their own signed commitment, until every player has committed\n"
	                    "ladder-play: two different commitments from 'Al', on lines 1 and 4\n");
}

// A room whose statement has a rule for silent players always ends: once
// the deadline has passed, the room posts "silent:TAG NAME" for each
// player still silent, and the draw goes on with the rule's outcome for
// them.  A silent line counts only once every commitment is in and for a
// player who had not revealed; a reveal after it is too late.
TEST(play_words, a_player_silent_past_the_deadline_takes_the_rules_outcome)
{
	const std::string shape = " --silent=coffee --deadline=5 -o coffee Al Bea Cy";
	const std::string made = lines_of_players(shape, {{"Al", "one"}, {"Bea", "two"}, {"Cy", "three"}});
	std::istringstream in(made);
	std::vector<std::string> line;
	for (std::string each; std::getline(in, each);)
		line.push_back(each + "\n");
	const std::string &al = line[0];
	const std::string &al_reveal = line[1];
	const std::string &bea = line[2];
	const std::string &bea_reveal = line[3];
	const std::string &cy = line[4];
	const std::string &cy_reveal = line[5];
	const std::string tag = al.substr(7, 8);
	const std::string cy_silent = "silent:" + tag + " Cy\n";
	const std::string al_silent = "silent:" + tag + " Al\n";
	const std::string silent_draw = play_shell("ladder-play -w one -w two -w ''" + shape).out;
	const std::string full_draw = play_shell("ladder-play -w one -w two -w three" + shape).out;
	ASSERT_NE(silent_draw.find("\nCy -> coffee\n"), std::string::npos) << silent_draw;
	ASSERT_NE(silent_draw.find("\n  Cy: (silent past the deadline: takes coffee)\n"), std::string::npos)
	        << silent_draw;
	const struct {
		const char *what;
		std::string chat;
		int status;
		std::string out;
		const char *err;
	} cases[] = {
	        {"the deadline passed", al + bea + cy + al_reveal + bea_reveal + cy_silent, 0, silent_draw, ""},
	        {"no silent line", al + bea + cy + al_reveal + bea_reveal, 1, "", "ladder-play: no reveal from 'Cy'\n"},
	        {"a silent line before every commitment was in", al + bea + cy_silent + cy + al_reveal + bea_reveal, 1,
	         "",
	         "ladder-play: line 3: the silence of 'Cy', before every commitment was in, is not part of the draw\n"
	         "ladder-play: no reveal from 'Cy'\n"},
	        {"a silent line for a player who had revealed",
	         al + bea + cy + al_reveal + bea_reveal + al_silent + cy_silent, 0, silent_draw,
	         "ladder-play: line 6: 'Al' had revealed, and was not silent\n"},
	        {"a reveal after the silent line", al + bea + cy + al_reveal + bea_reveal + cy_silent + cy_reveal, 0,
	         silent_draw,
	         "ladder-play: line 7: the reveal from 'Cy' came after the deadline closed their part, and is not "
	         "part of the draw\n"},
	        {"a reveal before the silent line", al + bea + cy + al_reveal + bea_reveal + cy_reveal + cy_silent, 0,
	         full_draw, "ladder-play: line 7: 'Cy' had revealed, and was not silent\n"},
	};
	for (const auto &c : cases) {
		const auto drawn = reveal_draw(c.chat, shape);
		EXPECT_EQ(drawn.exit_status, c.status) << c.what;
		EXPECT_EQ(drawn.err, c.err) << c.what;
		EXPECT_EQ(drawn.out, c.out) << c.what;
	}
	// A draw without the rule takes no silent line.
	const std::string unruled = " -o coffee Al Bea";
	const std::string two = lines_of_players(unruled, {{"Al", "one"}, {"Bea", "two"}});
	const auto drawn = reveal_draw(in_turn(two) + "silent:" + two.substr(7, 8) + " Bea\n", unruled);
	EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_EQ(drawn.err,
	          "ladder-play: line 5: the silence of 'Bea' is not part of the draw: this draw has no rule for "
	          "silent players\n");
	// Whatever the others' words, the silent player takes the rule's
	// outcome, and the one who drew it takes theirs.
	for (int words = 0; words < 24; ++words) {
		const auto draw = play_shell("ladder-play --order --silent=3 -w w" + std::to_string(words) +
		                             " -w x -w '' Al Bea Cy");
		EXPECT_NE(draw.out.find("\nCy -> 3\n"), std::string::npos) << draw.out;
	}
}

// A reveal that is missing or does not open its commitment draws nothing
// and names the player.
TEST(play_words, reveals_that_do_not_hold)
{
	const std::string shape = " Al Bea";
	const std::string log = in_turn(lines_of_players(shape, {{"Al", "secret"}, {"Bea", "secret"}}));
	const struct {
		std::string edit; // a sed script run over the log
		const char *message;
	} cases[] = {
	        {"/^reveal[^ ]* Bea/d", "no reveal from 'Bea'"},
	        {"/^commit[^ ]* Al/d", "no commitment from 'Al'"},
	        {R"(s/^\(reveal[^ ]* Al .*\) secret$/\1 secreT/)",
	         "the reveal from 'Al' does not match the commitment"},
	        {"/^commit[^ ]* Bea/{p;s/ [0-9a-f]*$/ " + std::string(64, 'a') + "/;}",
	         "two different commitments from 'Bea', on lines 2 and 3"},
	};
	for (const auto &c : cases) {
		std::string command = "printf '%s' '" + log + "' | sed '";
		command += c.edit + "' | ladder-play --reveals=-" + shape;
		const auto result = play_shell(command);
		EXPECT_EQ(result.exit_status, 1) << c.edit;
		EXPECT_EQ(result.out, "") << c.edit;
		EXPECT_EQ(result.err, std::string("ladder-play: ") + c.message + "\n") << c.edit;
	}
	// Another setup's lines say so by their tag, and nobody is blamed.
	const auto other = play_shell("printf '%s' '" + log + "' | ladder-play --reveals=- --rows=11" + shape);
	EXPECT_EQ(other.exit_status, 1);
	EXPECT_EQ(other.err,
	          "ladder-play: 4 lines, the first on line 1, are for another setup and not part of this draw\n"
	          "ladder-play: no commitment from 'Al' to this setup: the one on line 1 is for another "
	          "(other names, outcomes, rows or round)\n");
	// Lines made before they carried a tag open for none of this one's
	// players: the setup most likely differs.
	const auto untagged = play_shell("printf '%s' '" + log + "' | sed '" + untag +
	                                 "' | ladder-play --reveals=- --rows=11" + shape);
	EXPECT_EQ(untagged.exit_status, 1);
	EXPECT_EQ(untagged.err,
	          "ladder-play: no reveal matches its commitment: the players probably committed to another "
	          "draw (other names, outcomes or rows, or names written otherwise)\n");
}

// A round closes at its first reveal.  A reveal before the last commitment
// is refused, naming both players, since a later player could choose their
// word to steer the result; a commitment posted after the result is known
// is left out with a note, so that nobody can cancel a finished draw.
TEST(play_words, the_round_closes_at_its_first_reveal)
{
	const std::string shape = " Al Bea";
	const std::string made = lines_of_players(shape, {{"Al", "secret"}, {"Bea", "secret"}});
	const std::string round = in_turn(made);
	const std::string clean = reveal_draw(round, shape).out;
	ASSERT_NE(clean, "");
	const std::string al_commits = round.substr(0, round.find('\n') + 1);
	const std::string forged = "commit Al " + std::string(64, 'a') + "\n";
	const struct {
		const char *what;
		std::string chat;
		int status;
		const char *err;
	} cases[] = {
	        {"each player commits and reveals in turn", made, 1,
	         "ladder-play: the reveal from 'Al' on line 2 came before the commitment from 'Bea' on line 3: nobody "
	         "may reveal until every player has committed\n"},
	        {"a forged commitment after the result", round + "\n" + forged, 0,
	         "ladder-play: line 6: a commitment from 'Al' after the first reveal is not part of the draw\n"},
	        {"a commitment posted again after the reveals", round + al_commits, 0, ""},
	};
	for (const auto &c : cases) {
		const auto drawn = reveal_draw(c.chat, shape);
		EXPECT_EQ(drawn.exit_status, c.status) << c.what;
		EXPECT_EQ(drawn.err, c.err) << c.what;
		EXPECT_EQ(drawn.out, c.status == 0 ? clean : "") << c.what;
	}
}

// A weekly draw of the same names names its round, so that the whole
// conversation, every week's lines in it, draws this week's round: the
// other weeks' lines are told apart by their tags, and none opens or
// cancels this one.
TEST(play_words, a_named_round_keeps_other_weeks_apart)
{
	const std::string shape = " -o coffee Al Bea";
	const auto week = [&shape](const std::string &round, const std::string &word) {
		return in_turn(lines_of_players(" --round='" + round + "'" + shape,
		                                {{"Al", word + "Al"}, {"Bea", word + "Bea"}}));
	};
	const std::string chat = week("week 49", "a") + week("week 50", "b") + week("week 51", "c");
	const auto drawn = reveal_draw(chat, " --round='week 50'" + shape);
	EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_EQ(drawn.err, "ladder-play: 8 lines, the first on line 1, are for another setup and not part of this "
	                     "draw\n");
	const auto direct = play_shell("ladder-play -w bAl -w bBea --round='week 50'" + shape);
	EXPECT_EQ(drawn.out, direct.out);
	// The round is a line of the statement, and the way to draw it again
	// names it.
	const std::string words = R"(ladder-play words 1\nrows 10\nround week 50\nname Al\nname Bea\noutcome coffee\n)"
	                          R"(outcome -\nword bAl\nword bBea\n)";
	EXPECT_NE(direct.out.find("words SHA-256 " + sha256sum(words) + ","), std::string::npos) << direct.out;
	EXPECT_NE(direct.out.find("ladder-play --rows=10 --round='week 50' -o coffee -w bAl -w bBea Al Bea"),
	          std::string::npos)
	        << direct.out;
	// Without the round, every line is another setup's, and the message
	// says so.
	const auto unnamed = reveal_draw(chat, shape);
	EXPECT_EQ(unnamed.exit_status, 1);
	EXPECT_NE(unnamed.err.find("no commitment from 'Al' to this setup: the one on line 1 is for another"),
	          std::string::npos)
	        << unnamed.err;
}

// A revealed word is held to what every other word is held to, so that no
// player can write to the others' terminals or break the JSON: Cy's lines
// are made by hand, and open their commitment.
TEST(play_words, a_revealed_word_must_be_a_word)
{
	const std::string shape = " Al Bea Cy";
	const std::string statement =
	        R"(ladder-play words 1\nrows 10\nname Al\nname Bea\nname Cy\noutcome -\noutcome -\noutcome -\n)";
	// Al's and Bea's reveals are signed against Cy's commitment too.
	const auto log = [&shape, &statement](const std::string &word) {
		const std::string cy = hand_made_lines(statement, "Cy", word);
		const std::string cy_commit = cy.substr(0, cy.find('\n') + 1);
		return in_turn(lines_of_players(shape, {{"Al", "secret"}, {"Bea", "secret"}}, cy_commit) + cy);
	};
	const struct {
		const char *word; // for printf
		const char *fault;
	} cases[] = {
	        {R"(\033]0;owned\007\033[2J)", "invalid word in the reveal from 'Cy': it holds a control character"},
	        {R"(right\342\200\256left)", "invalid word in the reveal from 'Cy': it holds a control character"},
	        {R"(\377\376)", "invalid word in the reveal from 'Cy': it is not valid UTF-8"},
	        {R"(\343\205\244)", "invalid word in the reveal from 'Cy': it shows nothing"},
	        {" ", "no reveal from 'Cy'"},
	};
	for (const auto &c : cases) {
		const auto drawn = reveal_draw(log(c.word), shape);
		EXPECT_EQ(drawn.exit_status, 1) << c.word;
		EXPECT_EQ(drawn.out, "") << c.word;
		EXPECT_EQ(drawn.err, std::string("ladder-play: ") + c.fault + "\n") << c.word;
	}
	// A word of the same kind that is one draws.
	EXPECT_EQ(reveal_draw(log("plain"), shape).exit_status, 0);
}

// What chats and devices do to lines does not change the draw: line ends of
// CR CR LF, blanks after a line, a word typed decomposed (NFD), a wrong
// reveal posted before the right one, and a word committed to with a blank
// after it before commitments refused one.
TEST(play_words, chats_mangle_lines_and_the_draw_holds)
{
	const std::string shape = " -o 'caf\u00e9' Al Bea 'Zo\u00eb'";
	const std::string log = in_turn(
	        lines_of_players(shape, {{"Al", "caf\u00e9 au lait"}, {"Bea", "three"}, {"'Zo\u00eb'", "two"}}));
	const std::string clean = reveal_draw(log, shape).out;
	ASSERT_NE(clean, "");
	const struct {
		const char *what;
		std::string edit; // a sed script run over the log
	} cases[] = {
	        {"CR CR LF", "s/$/\\r\\r/"},
	        {"blanks after every line", "s/$/ \\t \u3000\u00a0\u200b/"},
	        {"a decomposed word", "s/caf\u00e9 au lait/cafe\u0301 au lait/"},
	        {"names and the outcome decomposed", "s/Zo\u00eb/Zoe\u0308/"},
	        {"a wrong reveal first", "/^reveal[^ ]* Bea/{h;s/three$/tree/p;g;}"},
	        {"lines without their tags, as made before lines had them", untag},
	};
	const testing_scratch::scratch_dir scratch;
	const std::string file = scratch.path() + "/log";
	std::ofstream(file, std::ios::binary) << log;
	for (const auto &c : cases) {
		std::string command = "sed '" + c.edit + "' ";
		command += file;
		command += " | ladder-play --reveals=-" + shape;
		const auto drawn = play_shell(command);
		EXPECT_EQ(drawn.exit_status, 0) << c.what << "\n" << drawn.err;
		EXPECT_EQ(drawn.out, clean) << c.what;
	}
	// Typed decomposed on the command line, the shape is the same shape.
	EXPECT_EQ(play_shell("sed 's/Zo\u00eb/Zoe\u0308/' " + file +
	                     " | ladder-play --reveals=- -o 'cafe\u0301' Al Bea "
	                     "'Zoe\u0308'")
	                  .out,
	          clean);

	// A commitment to a word with a blank after it, made before --commit
	// refused one, still opens.
	const std::string statement = R"(ladder-play words 1\nrows 10\nname Al\nname Bea\noutcome -\noutcome -\n)";
	const std::string old =
	        in_turn(hand_made_lines(statement, "Al", "old word ") + hand_made_lines(statement, "Bea", "x"));
	const auto drawn = reveal_draw(old, " Al Bea");
	EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_NE(drawn.out.find("\n  Al: old word \n"), std::string::npos) << drawn.out;
}

// A preset's outcomes are given in full before the statement is made, once:
// committed to with --order, the reveals draw what -w draws.
TEST(play_words, commit_and_reveal_with_a_preset)
{
	const std::string shape = " --order --shuffle Al Bea Cy";
	const std::string log = lines_of_players(shape, {{"Al", "wAl"}, {"Bea", "wBea"}, {"Cy", "wCy"}});
	const auto revealed = reveal_draw(in_turn(log), shape);
	ASSERT_EQ(revealed.exit_status, 0) << revealed.err;
	EXPECT_EQ(revealed.out, play_shell("ladder-play -w wAl -w wBea -w wCy" + shape).out);
}

// The salts and signing keys of two commitments differ, so that the same
// word does not give the same commitment twice, and no reveal is signed
// with another commitment's key.
TEST(play_words, every_commitment_has_its_own_salt_and_key)
{
	const auto first = play_shell("ladder-play --commit=Al -w same Al Bea");
	const auto second = play_shell("ladder-play --commit=Al -w same Al Bea");
	const std::string salt = part_of(first.out, "secret", "Al").substr(0, 32);
	const std::string seed = part_of(first.out, "secret", "Al").substr(33, 64);
	for (const std::string &random : {salt, seed}) {
		EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << random;
		EXPECT_NE(random, std::string(random.size(), '0'));
	}
	EXPECT_NE(salt, part_of(second.out, "secret", "Al").substr(0, 32));
	EXPECT_NE(seed, part_of(second.out, "secret", "Al").substr(33, 64));
	EXPECT_NE(part_of(first.out, "commit", "Al").substr(65), part_of(second.out, "commit", "Al").substr(65));
	EXPECT_NE(part_of(first.out, "commit", "Al"), part_of(second.out, "commit", "Al"));
}

TEST(play_words, refusals)
{
	const struct {
		std::string command;
		std::string message;
	} cases[] = {
	        {"ladder-play -w a Al Bea", "no word for 'Bea'"},
	        {"ladder-play -w a -w b -w c Al Bea", "3 words for 2 names: give one word per name"},
	        {"ladder-play -w a -w ' ' Al Bea", "invalid word for 'Bea': it shows nothing"},
	        {"ladder-play -w a -w \"$(printf 'b\\342\\200\\256')\" Al Bea",
	         "invalid word for 'Bea': it holds a control character"},
	        {"ladder-play --at=0 -w a -w b Al Bea", "--at cannot be used in a words draw: the words are its seed"},
	        {"ladder-play --odds -w a -w b Al Bea", "--odds draws nothing, so it takes no words"},
	        {"ladder-play --words -w a -w b Al Bea",
	         "--word, --words, --commit, --reveal, --withdraw and --reveals are ways to one words draw: use one"},
	        {"ladder-play --reveal=- --json Al Bea",
	         "--reveal and --withdraw take no --word and no --json: the word is in the secret line"},
	        {"ladder-play --commit=Al -w a -w b Al Bea",
	         "--commit takes at most one --word, the committing player's"},
	        {"ladder-play --commit=Cy -w a Al Bea", "cannot commit for 'Cy': it is not one of the names"},
	        {"ladder-play --commit=Al -w ' a' Al Bea", "invalid word for 'Al': it starts or ends with a blank"},
	        {"ladder-play --commit=Al -w \"$(printf 'a\342\200\213')\" Al Bea",
	         "invalid word for 'Al': it starts or ends with a blank"},
	        {"ladder-play --commit=Al -w \"$(printf 'a\033[2J')\" Al Bea",
	         "invalid word for 'Al': it holds a control character"},
	        {"ladder-play --commit=Al -w a Al Al Bea",
	         "two players are named 'Al'; each needs a name of their own"},
	        {"ladder-play --reveals=- --names-from=- </dev/null",
	         "the reveals and the names or outcomes cannot all come from standard input"},
	        {"ladder-play --round=week Al Bea",
	         "--round names a words draw's round: give it with --word, --words, --commit or --reveals"},
	        {"ladder-play --round= -w a -w b Al Bea", "--round needs the round's name"},
	        {"ladder-play --silent=tea -w a -w b Al Bea", "--silent names 'tea', which is not one of the outcomes"},
	        {"ladder-play --deadline=5 -w a -w b Al Bea",
	         "--deadline is the time a silent player has: give what they take with --silent"},
	        {"ladder-play --silent=- Al Bea",
	         "--silent is a rule of a words draw: give it with --word, --words, --commit or --reveals"},
	        {"ladder-play --silent=- --deadline=0 -w a -w b Al Bea",
	         "invalid deadline '0': give 1 to 10080 minutes"},
	        {"ladder-play -w a -w '' Al Bea", "invalid word for 'Bea': it is empty"},
	        {"ladder-play --round=\"$(printf 'w\033]0;x\007')\" -w a -w b Al Bea",
	         "invalid round 'w'$'\\033'']0;x'$'\\a': it holds a control character"},
	};
	for (const auto &c : cases) {
		const auto result = play_shell(c.command);
		EXPECT_EQ(result.exit_status, 2) << c.command;
		EXPECT_EQ(result.out, "") << c.command;
		EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "ladder-play: " + c.message) << c.command;
	}
	// With no terminal to ask on, one line says what to do instead.
	for (const auto &[asking, option] : {std::pair{"--words", "--words"}, {"--commit=Al", "--commit"}}) {
		const auto result = play_shell(std::string("setsid -w ladder-play ") + asking + " Al Bea </dev/null");
		EXPECT_EQ(result.exit_status, 2) << asking;
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err, std::string("ladder-play: ") + option +
		                              " needs a terminal to ask the words on; give them with --word instead\n");
	}
}

// A libcrypto that cannot hash, here for want of a provider of SHA-256 in
// its configuration, is said to be one, not taken for a lack of memory.
TEST(play_words, libcrypto_failures_are_said)
{
	const testing_scratch::scratch_dir scratch;
	const std::string config = scratch.path() + "/openssl.cnf";
	std::ofstream(config) << "openssl_conf = init\n[init]\nproviders = providers\n"
	                         "[providers]\nnull = null\n[null]\nactivate = 1\n";
	for (const char *draw : {"-w a -w b Al Bea", "--commit=Al -w a Al Bea"}) {
		const auto result = play_shell("OPENSSL_CONF=" + config + " ladder-play " + draw);
		EXPECT_EQ(result.exit_status, 1) << draw;
		EXPECT_EQ(result.out, "") << draw;
		EXPECT_TRUE(result.err.starts_with("ladder-play: cannot compute a SHA-256: ")) << result.err;
		EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
	}
}

TEST(play_words, write_errors)
{
	testing_process::expect_write_errors_reported({LADDER_PLAY_EXE, "-w", "a", "-w", "b", "Al", "Bea"},
	                                              "ladder-play");
	testing_process::expect_write_errors_reported({LADDER_PLAY_EXE, "--commit=Al", "-w", "a", "Al", "Bea"},
	                                              "ladder-play");
}

} // namespace
