// Runs the built ladder-play itself, as a script or a person at a pipe
// would.
#include "play_shell.hpp"
#include "process.hpp"

#include <play/shape.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_process::run;

// Returns the last line of text without its newline, whether or not the text ends in one; a text
// holding no newline at all comes back whole, and an empty text gives an empty line.
std::string last_line(const std::string &text)
{
	// A trailing newline is not part of the line: for "ab\ncd\n", size 6, end is 5.
	const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
	// Continuing the example, rfind from 4 finds the newline at 2, so the line starts at 3 and
	// runs 5 - 2 - 1 = 2 bytes, "cd". With no newline rfind gives npos, npos + 1 wraps to 0 and
	// end - npos - 1 wraps to end, so the whole text is returned.
	return text.substr(text.rfind('\n', end - 1) + 1, end - text.rfind('\n', end - 1) - 1);
}

// With the posts' own letters as outcomes, "A -> C" says that A's path
// ends under post C; ladder-replay's bottom line says the same.
TEST(play_cli, ten_names_end_where_ladders_labels_do)
{
	// letters becomes " A B ... J" for the names and outcomes " -o A ... -o J", so the outcome
	// shown after each arrow is a post's letter.
	std::string letters;
	std::string outcomes;
	for (char post = 'A'; post <= 'J'; ++post) {
		letters += std::string(" ") + post;
		outcomes += std::string(" -o ") + post;
	}
	// The same check runs for each way a time can be written: plain seconds, seconds after @, a
	// date, a negative count and 4294967296, one past the largest 32-bit value.
	for (const char *time : {"0", "@1", "2026-12-14T12:00:03Z", "@-1", "4294967296", "2033-05-18T03:33:20Z"}) {
		const auto played =
		        play_shell(std::string("ladder-play --at=").append(time).append(outcomes).append(letters));
		ASSERT_EQ(played.exit_status, 0) << played.err;
		// ladder-replay gets only the time string, so the two programs agree only if both build
		// the same ladder from that time.
		const auto replayed = play_shell(std::string("ladder-replay --utf8 ") + time);
		ASSERT_EQ(replayed.exit_status, 0);
		// Ten posts at two columns each; each name is placed in the odd column over its post, the
		// layout compared with ladder-replay's bottom line.
		std::string bottom(20, ' ');
		for (char name = 'A'; name <= 'J'; ++name) {
			// A result line reads "\nA -> C": the newline sits at at, the name at at + 1 and " ->
			// " from at + 2 to at + 5, so the post's letter is at at + 6.
			const std::size_t at = played.out.find(std::string("\n") + name + " -> ");
			ASSERT_NE(at, std::string::npos) << played.out;
			const char post = played.out[at + 6];
			// Post C has index 2, so the name that ends there goes to column 2 * 2 + 1 = 5.
			bottom[2 * static_cast<std::size_t>(post - 'A') + 1] = name;
		}
		EXPECT_EQ(bottom, last_line(replayed.out)) << time;
	}
}

// Runs a command line in the given shell with ladder-play and
// ladder-replay on PATH.
testing_process::outcome shell_in(const std::string &shell, const std::string &command)
{
	// The directory of the built ladder-play is its path up to the last slash.
	const std::string play_dir = std::string(LADDER_PLAY_EXE).substr(0, std::string(LADDER_PLAY_EXE).rfind('/'));
	// With that directory first on PATH, the bare ladder-play in a pasted command runs the built
	// program rather than one installed elsewhere.
	return run({shell, "-c", "PATH=" + play_dir + ":$PATH; " + command});
}

// Parameterised by a shell's absolute path, so each draw below is pasted into each shell in turn.
class every_shell : public testing::TestWithParam<const char *> {};

// Pasting the audit line's command into sh, bash or zsh draws the same
// ladder, byte for byte, whatever the words hold.
TEST_P(every_shell, the_audit_line_draws_it_again)
{
	// A shell that is not executable at its path skips the case instead of failing it.
	if (::access(GetParam(), X_OK) != 0)
		GTEST_SKIP() << GetParam() << " is not installed";
	// Each draw holds words a shell would change if left unquoted or quoted wrongly: quotes, $,
	// Hangul, a leading --, words starting with = or ~, globs, ! and braces.
	const char *draws[] = {
	        "ladder-play 'Mary Ann' \"O'Brien\" 김철수 '$HOME' -o 'free coffee' -o '\"quoted\"'",
	        "ladder-play --fair=2 -- -x Bob Eve Zoë",
	        "ladder-play --rows=37 a b c d e f g h i j k l m n o p q r s t u v w x y z",
	        // zsh replaces a word starting with = by a command's path, and
	        // every shell expands a tilde at the start.
	        "ladder-play -o =ls -o '~' =Ann '~root' 'a=b' '*' '!x' '{a,b}'",
	        // A words draw's command carries the words instead of the time.
	        "ladder-play --fair -w \"it's\" -w =w -w '$HOME *' -w -x Al Bea Cy 'D -w'",
	        // The outcomes placed by the draw, and the presets, given in full.
	        "ladder-play --shuffle --winners=2 Al Bea Cy Di",
	        "ladder-play --shuffle --order -w a -w b -w c Al Bea Cy",
	};
	for (const char *draw : draws) {
		const auto first = play_shell(draw);
		ASSERT_EQ(first.exit_status, 0) << draw << "\n" << first.err;
		// The audit line is the last line of output; the text after the marker is the command to
		// paste.
		const std::string audit = last_line(first.out);
		const std::string marker = "; to draw it again: ";
		ASSERT_NE(audit.find(marker), std::string::npos) << audit;
		// The command runs through the parameter's shell with -c, so that shell, not the one
		// play_shell uses, does the unquoting.
		const auto again = shell_in(GetParam(), audit.substr(audit.find(marker) + marker.size()));
		EXPECT_EQ(again.exit_status, 0) << audit << "\n" << again.err;
		// The whole output must match byte for byte, picture and audit line included, so any word
		// the shell altered would show here.
		EXPECT_EQ(again.out, first.out) << audit;
	}
}

// Each case is named by the shell's base name (sh, bash, zsh), since slashes are not allowed in a
// test name.
INSTANTIATE_TEST_SUITE_P(play_cli, every_shell, testing::Values("/bin/sh", "/bin/bash", "/usr/bin/zsh"),
                         [](const testing::TestParamInfo<const char *> &p) {
	                         const std::string path = p.param;
	                         return path.substr(path.rfind('/') + 1);
                         });

// Reads a test-data file whole and in binary; a missing file reads as empty, so the comparison
// after it fails rather than the read.
std::string read_data(const char *name)
{
	std::ifstream file(std::string(LADDER_TEST_DATA) + "/" + name, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A pipe gets the same bytes every time: no escape bytes, whatever TERM
// says, unless colour is asked for.  The fixture holds a wide name and a
// name with a combining mark, each centred over its post.
TEST(play_cli, a_pipe_gets_plain_stable_bytes)
{
	// Two outcomes for four names, so two names get none; the third name's bytes are given to
	// printf as octal escapes.
	const std::string draw =
	        "ladder-play --at=0 -o 'free coffee' -o 김밥 'Mary Ann' 김철수 \"$(printf 'Jose\\314\\261')\" Zoë";
	// TERM names a 256-colour terminal, yet the output equals the plain fixture, since no colour
	// was asked for.
	const auto plain = play_shell("TERM=xterm-256color " + draw);
	EXPECT_EQ(plain.exit_status, 0);
	EXPECT_EQ(plain.out, read_data("play-at-0.txt"));
	// --color=auto with TERM=dumb and standard input from /dev/null gives the same bytes as
	// leaving the choice out.
	EXPECT_EQ(play_shell("TERM=dumb " + draw + " --color=auto </dev/null").out, plain.out);
	const auto asked = play_shell("TERM=xterm-256color " + draw + " --color=always");
	// Only --color=always brings escape sequences into the output.
	EXPECT_NE(asked.out.find("\033["), std::string::npos);
	const auto ansi = play_shell("TERM=dumb " + draw + " --color=always");
	// Even with TERM=dumb, always still colours, with a basic eight-colour sequence (SGR 31).
	EXPECT_NE(ansi.out.find("\033[31m"), std::string::npos);
}

// On a terminal of 256 colours each of 50 names gets a colour of its own;
// on one of 8, the six that show on any background, in turn.
TEST(play_cli, a_colour_for_each_name)
{
	// Counts the different colour sequences on the first output line for the 50 names 1 to 50 that
	// seq prints, under the given TERM.
	const auto distinct_colours = [](const std::string &term) {
		const auto result =
		        play_shell("TERM=" + term + " ladder-play --color=always --at=0 $(seq 50) | head -n 1");
		// Each sequence is keyed by its text from ESC up to but not including the final m, so
		// ESC[31m is kept as ESC[31; resets, whose third byte is m, are skipped.
		std::set<std::string> seen;
		// Colours are ESC [ parameters m; ESC [ m ends one.
		for (std::size_t at = result.out.find("\033["); at != std::string::npos;
		     at = result.out.find("\033[", at + 1))
			if (result.out[at + 2] != 'm')
				seen.insert(result.out.substr(at, result.out.find('m', at) - at));
		// Distinct keys, not occurrences, are counted: a colour used by several names counts once.
		return seen.size();
	};
	// With 256 colours no two of the 50 names share a sequence.
	EXPECT_EQ(distinct_colours("xterm-256color"), 50U);
	// Plain xterm yields only 6 distinct sequences, so across 50 names the colours repeat.
	EXPECT_EQ(distinct_colours("xterm"), 6U);
}

// Names read from standard input must draw exactly what the same names as operands draw: the input
// starts with extra leading bytes, ends one line with CRLF, holds a blank line and has no final
// newline, and none of that may change the names.
TEST(play_cli, names_and_outcomes_from_files)
{
	const auto from_stdin =
	        play_shell(R"(printf '\357\273\277Al\r\n\nBea\nCy' | ladder-play --at=0 --names-from=- -o x)");
	EXPECT_EQ(from_stdin.exit_status, 0) << from_stdin.err;
	const auto from_operands = play_shell("ladder-play --at=0 Al Bea Cy -o x");
	EXPECT_EQ(from_stdin.out, from_operands.out);
	// Outcomes from standard input, with the same leading bytes, give the same draw as one -o x.
	const auto outcomes =
	        play_shell(R"(printf '\357\273\277x\n' | ladder-play --at=0 --outcomes-from=- Al Bea Cy)");
	EXPECT_EQ(outcomes.out, from_operands.out);
}

TEST(play_cli, json_for_scripts)
{
	// That date is 1797249603 seconds after 1970-01-01T00:00:00Z, and the JSON gives that count as
	// the seed.
	const auto result = play_shell("ladder-play --json --at=2026-12-14T12:00:03Z -o win Al Bea");
	EXPECT_EQ(result.exit_status, 0);
	// Each key is looked for as a substring, so the values left open (the outcome Al gets, posts,
	// odds) may be anything; Bea has no outcome, written as "-".
	for (const char *key :
	     {R"("time": "2026-12-14T12:00:03Z")", "\"seed\": 1797249603", "\"posts\": 2", "\"rows\": 10",
	      R"("names": ["Al", "Bea"])", R"("outcomes": ["win", "-"])", R"("result": [{"name": "Al", "outcome": )",
	      "\"post\": ", R"("odds": {"min": )", "\"max\": "})
		EXPECT_NE(result.out.find(key), std::string::npos) << key << "\n" << result.out;
	// The only newline is the last byte, so the JSON is one line.
	EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
}

TEST(play_cli, the_odds_table)
{
	// Ten names, no outcomes and the default 10 rows.
	const auto result = play_shell("ladder-play --odds A B C D E F G H I J");
	EXPECT_EQ(result.exit_status, 0);
	// The first line gives the range of chances over every name and outcome against the fair 10 %,
	// and the row count --fair would use.
	EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
	          "Odds: with 10 rows each name ends under each outcome with a chance of 0.02 % to 29.30 % "
	          "(fair: 10 %); --fair would use 91 rows.\n");
	// Rows A and J are pinned by their first three columns: A ends under the leftmost outcomes far
	// more often than J.
	EXPECT_NE(result.out.find("\nA   29.02   26.74   18.60"), std::string::npos) << result.out;
	EXPECT_NE(result.out.find("\nJ    0.02    0.09    0.49"), std::string::npos) << result.out;
}

// Every refusal exits with status 2, writes nothing to standard output and gives its reason in one
// line before the usage.
TEST(play_cli, bad_input_is_one_line_and_status_2)
{
	struct bad_case {
		std::string command;
		std::string message;
	};
	// Builds " n0 n1 ... n50", 51 names, one more than a ladder takes.
	std::string fifty_one;
	for (int i = 0; i < 51; ++i)
		fifty_one += " n" + std::to_string(i);
	// The fairness messages add "as a plain decimal such as 0.5" for -1, nan, hex, exponent and
	// 1.2.3, not for 0 or 100.5; printf '%0320d' 0 pads 0 to 320 zeros, which the expected text
	// repeats.
	const bad_case cases[] = {
	        {"ladder-play Al", "only one name given, 'Al': a ladder needs 2 to 50"},
	        {"ladder-play", "no names given"},
	        {"ladder-play" + fifty_one, "51 names given: a ladder takes 2 to 50"},
	        {"ladder-play Al ''", "invalid name '': it is empty"},
	        {"ladder-play Al \"$(printf 'B\\tb')\"", "invalid name 'B'$'\\t''b': it holds a control character"},
	        {"ladder-play Al \"$(printf 'B\\377')\"", "invalid name 'B'$'\\377': it is not valid UTF-8"},
	        {"ladder-play -o 1 -o 2 -o 3 Al Bea", "3 outcomes for 2 names: give at most one outcome per name"},
	        {"ladder-play --rows=0 Al Bea", "invalid number of rows '0': expected 1 to 10000"},
	        {"ladder-play --rows=10001 Al Bea", "invalid number of rows '10001': expected 1 to 10000"},
	        {"ladder-play -r 1x Al Bea", "invalid number of rows '1x': expected 1 to 10000"},
	        {"ladder-play --fair=0 Al Bea",
	         "invalid fairness '0': expected percentage points above 0, at most 100"},
	        {"ladder-play --fair=-1 Al Bea",
	         "invalid fairness '-1': expected percentage points above 0, at most 100, as a plain decimal such as "
	         "0.5"},
	        {"ladder-play --fair=nan Al Bea",
	         "invalid fairness 'nan': expected percentage points above 0, at most 100, as a plain decimal such as "
	         "0.5"},
	        {"ladder-play --fair=0x1p-3 Al Bea",
	         "invalid fairness '0x1p-3': expected percentage points above 0, at most 100, as a plain decimal such "
	         "as 0.5"},
	        {"ladder-play --fair=1e-3 Al Bea",
	         "invalid fairness '1e-3': expected percentage points above 0, at most 100, as a plain decimal such as "
	         "0.5"},
	        {"ladder-play --fair=1.2.3 Al Bea", "invalid fairness '1.2.3': expected percentage points above 0, at "
	                                            "most 100, as a plain decimal such as "
	                                            "0.5"},
	        {"ladder-play --fair=100.5 Al Bea",
	         "invalid fairness '100.5': expected percentage points above 0, at most 100"},
	        {"ladder-play --fair=0.$(printf '%0320d' 0)1 Al Bea",
	         "invalid fairness '0." + std::string(320, '0') + "1': it is too small to tell from 0"},
	        {"ladder-play --fair=0.000001 $(seq 50)",
	         "no ladder of up to 10000 rows puts every chance for 50 names within '0.000001' points of fair"},
	        {"ladder-play --at=yesterday Al Bea",
	         "invalid time 'yesterday': expected seconds since 1970-01-01 00:00:00 UTC, or a date and time such "
	         "as 2026-12-14T12:00:03Z"},
	        {"ladder-play --rows=5 --fair Al Bea", "--rows and --fair cannot be used together"},
	        {"ladder-play --color=sometimes Al Bea",
	         "invalid colour choice 'sometimes': expected auto, always or never"},
	        {"ladder-play --names-from=- --outcomes-from=- </dev/null",
	         "names and outcomes cannot both come from standard input"},
	        {"ladder-play --names-from=/nonexistent/names",
	         "cannot open '/nonexistent/names': No such file or directory"},
	        {"ladder-play --bogus Al Bea", "unknown option '--bogus'"},
	        {"ladder-play --at=0 -o coffee Kim Kim Lee",
	         "two players are named 'Kim'; each needs a name of their own"},
	        {"ladder-play --winners=3 Al Bea Cy", "3 winners for 3 names: give fewer winners than names"},
	        {"ladder-play --winners=0 Al Bea", "invalid number of winners '0': expected 1 to 49"},
	        {"ladder-play --winners=1 -o x Al Bea",
	         "--outcome, --outcomes-from, --winners and --order are ways to give the outcomes: use one"},
	        {"ladder-play --winners=1 --order Al Bea",
	         "--outcome, --outcomes-from, --winners and --order are ways to give the outcomes: use one"},
	};
	for (const bad_case &c : cases) {
		const auto result = play_shell(c.command);
		EXPECT_EQ(result.exit_status, 2) << c.command;
		EXPECT_EQ(result.out, "") << c.command;
		// Only the first line of standard error is compared, after the "ladder-play: " prefix; the
		// usage must begin on a later line.
		EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "ladder-play: " + c.message) << c.command;
		EXPECT_NE(result.err.find("\nusage: ladder-play"), std::string::npos) << c.command;
	}
}

// The presets are outcomes in full (the command names --winners by the
// option, which reads the same in every language and draws the same
// statement), and --shuffle places them by the draw:
// the same rungs as without it, the outcomes in another order under the
// posts, and the odds line says every chance is the same.
TEST(play_cli, presets_and_outcomes_placed_by_the_draw)
{
	// --winners=2 is echoed in the audit command as the option itself, after the default rows.
	const auto winners = play_shell("ladder-play --at=0 --winners=2 Al Bea Cy Di");
	EXPECT_NE(winners.out.find("--rows=10 --winners=2 Al Bea Cy Di\n"), std::string::npos) << winners.out;
	const auto order = play_shell("ladder-play --at=0 --order Al Bea Cy");
	// --order is echoed as outcomes 1 to 3, each with -o.
	EXPECT_NE(order.out.find("--rows=10 -o 1 -o 2 -o 3 Al Bea Cy\n"), std::string::npos) << order.out;

	const std::string names = " Al Bea Cy Di Ed Flo Gus Hal";
	// The same time with and without --shuffle, so any difference comes from the shuffle.
	const auto plain = play_shell("ladder-play --at=7 --order" + names);
	const auto placed = play_shell("ladder-play --at=7 --order --shuffle" + names);
	ASSERT_EQ(placed.exit_status, 0) << placed.err;
	// The picture is the names, the ladder, and the outcomes' line.
	const auto ladder_of = [](const std::string &out) {
		// The picture is everything before the first blank line; ladder_of drops its last line,
		// the outcomes, and bottom_of keeps only that line.
		const std::string picture = out.substr(0, out.find("\n\n"));
		return picture.substr(0, picture.rfind('\n'));
	};
	const auto bottom_of = [](const std::string &out) {
		const std::string picture = out.substr(0, out.find("\n\n"));
		return picture.substr(picture.rfind('\n') + 1);
	};
	// The rungs and names are the same, so the shuffle leaves the ladder itself alone.
	EXPECT_EQ(ladder_of(placed.out), ladder_of(plain.out));
	// At time 7 the shuffled outcomes stand in another order than 1 to 8.
	EXPECT_NE(bottom_of(placed.out), bottom_of(plain.out));
	EXPECT_NE(placed.out.find("\nOdds: the outcomes are placed by the draw, so each name has exactly a 1 in 8 "
	                          "chance of each outcome.\n"),
	          std::string::npos)
	        << placed.out;
	// The audit command carries --shuffle ahead of the outcomes.
	EXPECT_NE(placed.out.find(" --rows=10 --shuffle -o 1 "), std::string::npos) << placed.out;
	const auto json = play_shell("ladder-play --json --at=7 --order --shuffle" + names);
	EXPECT_NE(json.out.find(R"("rows": 10, "shuffle": true, "names": )"), std::string::npos) << json.out;
	// The JSON mentions shuffle only when it was asked for; it is never written as false.
	EXPECT_EQ(play_shell("ladder-play --json --at=7 --order" + names).out.find("shuffle"), std::string::npos);
}

TEST(play_cli, write_errors)
{
	// Write failures are checked for both the picture and the --json output; the helper gets the
	// program name its messages begin with.
	testing_process::expect_write_errors_reported({LADDER_PLAY_EXE, "--at=0", "Al", "Bea"}, "ladder-play");
	testing_process::expect_write_errors_reported({LADDER_PLAY_EXE, "--json", "--at=0", "Al", "Bea"},
	                                              "ladder-play");
}

TEST(play_cli, help_and_version)
{
	const auto help = run({LADDER_PLAY_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	// Help goes to standard output with status 0, its first line the usage.
	EXPECT_TRUE(help.out.starts_with("usage: ladder-play [OPTION]... NAME NAME...\n"));
	// The help is written out, but holds the limits the program keeps.
	const std::string names = std::to_string(play::min_posts) + " to " + std::to_string(play::max_posts) + " names";
	// The expected text is built from play::min_rows, max_rows and default_rows, so changing a
	// limit fails here until the help says the same.
	const std::string rows = std::to_string(play::min_rows) + " to " + std::to_string(play::max_rows);
	EXPECT_NE(help.out.find(names), std::string::npos) << names;
	EXPECT_NE(help.out.find("R rows of rungs, " + rows + " (default " + std::to_string(play::default_rows) + ")"),
	          std::string::npos)
	        << rows;
	const auto version = run({LADDER_PLAY_EXE, "--version"});
	EXPECT_EQ(version.exit_status, 0);
	// LADDER_VERSION is joined to the literal at compile time, so the line must name the build's
	// version.
	EXPECT_TRUE(version.out.starts_with("ladder-play (ladder) " LADDER_VERSION "\n"));
}

} // namespace
