// ladder-play's labels, picture and words: widths from utf8proc, the
// layout of names over posts, the reveal, and the lines and JSON it writes.
#include <play/drawing.hpp>
#include <play/labels.hpp>
#include <play/options.hpp>
#include <play/report.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(play_labels, faults)
{
	struct fault_case {
		const char *text;
		const char *fault;
	};
	const fault_case cases[] = {
	        {"Alice", ""},
	        {"김철수", ""},
	        {"Jose\u0301", ""},
	        {"coffee break", ""},
	        {"", "it is empty"},
	        {"   ", "it shows nothing"},
	        {"\u200B", "it shows nothing"},
	        {"\u3164\u3164", "it shows nothing"}, // Hangul fillers
	        {"\u3000 ", "it shows nothing"},
	        {" Al ", ""},
	        {"\u200BAl", ""},
	        {"\xff", "it is not valid UTF-8"},
	        {"Al\xc3", "it is not valid UTF-8"},
	        {"\xed\xa0\x80", "it is not valid UTF-8"}, // a surrogate
	        {"a\tb", "it holds a control character"},
	        {"a\nb", "it holds a control character"},
	        {"\x1b[31m", "it holds a control character"},
	        {"\xc2\x9b", "it holds a control character"}, // C1 CSI
	        {"evil\u202Eexe", "it holds a control character"},
	        {"\u2067evil\u2069", "it holds a control character"}, // an isolate
	        {"a\u200Fb", "it holds a control character"},
	        {"\u061C1", "it holds a control character"},
	        {"Zo\u200De", ""}, // a joiner does not turn text
	        {"a\u2028b", "it holds a control character"},
	};
	for (const fault_case &c : cases)
		EXPECT_EQ(play::label_fault(c.text), c.fault) << c.text;
}

TEST(play_labels, widths_and_shortening)
{
	struct width_case {
		const char *text;
		int width;
	};
	for (const width_case c :
	     {width_case{"Alice", 5}, width_case{"김철수", 6}, width_case{"Jose\u0301", 4}, width_case{"東京", 4},
	      width_case{"e\u0301\u0302", 1},
	      // Emoji that terminals join take two columns.
	      width_case{"\U0001F44D\U0001F3FD", 2},                       // thumbs up, a skin tone
	      width_case{"\U0001F468\u200D\U0001F469\u200D\U0001F467", 2}, // a family
	      width_case{"\u263A\uFE0F", 2}, width_case{"\u263A", 1}, width_case{"\U0001F1F0\U0001F1F7", 2}, // a flag
	      width_case{"\u1100\u1161\u11A8", 2}}) { // Hangul jamo, one syllable
		EXPECT_EQ(play::label_width(c.text), c.width) << c.text;
	}
	struct shorten_case {
		const char *text;
		int columns;
		const char *shortened;
	};
	const shorten_case cases[] = {
	        {"Alice", 12, "Alice"},
	        {"Bartholomew Smith", 12, "Bartholomew\u2026"},
	        // A wide character that would cross the edge goes whole.
	        {"김철수김철수김철수", 12, "김철수김철\u2026"},
	        {"김철수김철수", 12, "김철수김철수"},
	        // Combining marks stay with their letter.
	        {"Jose\u0301 Jose\u0301 Jose\u0301", 7, "Jose\u0301 J\u2026"},
	        {"Jose\u0301 Jose\u0301", 5, "Jose\u0301\u2026"},
	        // A joined emoji goes whole.
	        {"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467a", 4,
	         "\U0001F468\u200D\U0001F469\u200D\U0001F467\u2026"},
	};
	for (const shorten_case &c : cases) {
		const std::string shortened = play::shorten(c.text, c.columns, "\u2026", 1);
		EXPECT_EQ(shortened, c.shortened) << c.text;
		EXPECT_LE(play::label_width(shortened), c.columns) << c.text;
	}
}

play::shaped_ladder fixture_ladder()
{
	// Row 0: a rung from post 0; row 1: a rung from post 1.
	play::shaped_ladder drawn;
	drawn.posts = 3;
	drawn.rows = {0b001, 0b010};
	drawn.end_post = {2, 0, 1};
	return drawn;
}

// Colours that can be read in a test: [0] for path 0, [/] for none.
play::palette marked_palette()
{
	return {{"[0]", "[1]", "[2]"}, "[/]"};
}

// Each label is centred over its post by its columns, not its bytes: wide
// characters take two, combining marks none.  Labels of one column still
// get a rung of three columns between posts and a blank between
// neighbours.
TEST(play_drawing, lays_out_labels_over_posts)
{
	struct layout_case {
		const char *name;
		std::vector<std::string> names;
		std::vector<std::string> outcomes;
		const play::glyph_set &glyphs;
		const char *picture;
		int width;
	};
	const layout_case cases[] = {
	        {"box drawing",
	         {"Al", "Bea", "Cy"},
	         {"tea", "-", "cake"},
	         play::box_glyphs,
	         " Al   Bea  Cy\n"
	         "  │    │    │\n"
	         "  ├────┤    │\n"
	         "  │    ├────┤\n"
	         "  │    │    │\n"
	         " tea   -  cake\n",
	         14},
	        {"ASCII",
	         {"Al", "Bea", "Cy"},
	         {"tea", "-", "cake"},
	         play::ascii_glyphs,
	         " Al   Bea  Cy\n"
	         "  |    |    |\n"
	         "  |----|    |\n"
	         "  |    |----|\n"
	         "  |    |    |\n"
	         " tea   -  cake\n",
	         14},
	        {"one-column labels",
	         {"A", "B", "C"},
	         {"x", "y", "z"},
	         play::box_glyphs,
	         " A   B   C\n"
	         " │   │   │\n"
	         " ├───┤   │\n"
	         " │   ├───┤\n"
	         " │   │   │\n"
	         " x   y   z\n",
	         11},
	        {"wide and combining labels",
	         {"김철수", "Jose\u0301", "東"},
	         {"-", "-", "-"},
	         play::box_glyphs,
	         "김철수  Jose\u0301    東\n"
	         "   │      │      │\n"
	         "   ├──────┤      │\n"
	         "   │      ├──────┤\n"
	         "   │      │      │\n"
	         "   -      -      -\n",
	         20},
	};
	for (const layout_case &c : cases) {
		const play::drawing picture(fixture_ladder(), c.names, c.outcomes, c.glyphs);
		std::string out;
		picture.render(out, play::fully_revealed, play::reveal::one_by_one, play::palette{});
		EXPECT_EQ(out, c.picture) << c.name;
		EXPECT_EQ(picture.width(), c.width) << c.name;
		EXPECT_EQ(picture.height(), 6) << c.name;
	}
}

// Path 0 runs from Al down post 0, across to post 1, across to post 2 and
// ends under cake.  Once it alone is revealed, only its cells are marked.
TEST(play_drawing, reveals_one_path_at_a_time)
{
	const play::drawing picture(fixture_ladder(), {"Al", "Bea", "Cy"}, {"tea", "-", "cake"}, play::box_glyphs);
	const play::palette marks = marked_palette();
	std::string none;
	picture.render(none, 0, play::reveal::one_by_one, marks);
	EXPECT_EQ(none.find('['), std::string::npos) << none;

	std::string first;
	picture.render(first, picture.height(), play::reveal::one_by_one, marks);
	EXPECT_EQ(first, " [0]Al   [/]Bea  Cy\n"
	                 "  [0]│    [/]│    │\n"
	                 "  [0]├────┤    [/]│\n"
	                 "  │    [0]├────┤[/]\n"
	                 "  │    │    [0]│[/]\n"
	                 " tea   -  [0]cake[/]\n");

	// Halfway down the second path, the first is whole.
	std::string second;
	picture.render(second, picture.height() + 3, play::reveal::one_by_one, marks);
	EXPECT_NE(second.find("[1]Bea"), std::string::npos) << second;
	EXPECT_NE(second.find("[0]cake"), std::string::npos) << second;
	EXPECT_EQ(second.find("[1]tea"), std::string::npos) << second;

	std::string together;
	picture.render(together, 2, play::reveal::together, marks);
	EXPECT_EQ(together.substr(0, together.find('\n', together.find('\n') + 1)),
	          " [0]Al   [1]Bea  [2]Cy[/]\n  [0]│    [1]│    [2]│[/]");
	EXPECT_EQ(picture.reveal_length(play::reveal::one_by_one), 18);
	EXPECT_EQ(picture.reveal_length(play::reveal::together), 6);
}

TEST(play_report, the_command_that_draws_again)
{
	EXPECT_EQ(play::rederive_command(1797249603, 10, {"Alice", "Bob"}, {}, {}),
	          "ladder-play --at=2026-12-14T12:00:03Z --rows=10 Alice Bob");
	EXPECT_EQ(play::rederive_command(-1, 3, {"Mary Ann", "O'Brien", "김철수", "$HOME"}, {"free coffee", "-"}, {}),
	          "ladder-play --at=1969-12-31T23:59:59Z --rows=3 -o 'free coffee' -o - 'Mary Ann' 'O'\\''Brien' "
	          "'김철수' '$HOME'");
	EXPECT_EQ(play::rederive_command(0, 1, {"-v", "x"}, {}, {}),
	          "ladder-play --at=1970-01-01T00:00:00Z --rows=1 -- -v x");
}

TEST(play_report, lines_and_json)
{
	play::draw_record draw;
	draw.seconds = 1797249603;
	draw.seed = 1797249603U;
	draw.rows = 2;
	draw.names = {"Al", R"(Bea "B" \)", "Cy"};
	draw.outcomes = {"tea", "-", "cake"};
	draw.drawn = fixture_ladder();
	draw.odds = {0.125, 0.5};
	draw.fair_rows = 7;
	draw.command = R"(ladder-play --at=2026-12-14T12:00:03Z --rows=2 Al 'Bea "B" \' Cy)";
	EXPECT_EQ(play::results_text(draw, play::palette{}), "Al -> cake\nBea \"B\" \\ -> tea\nCy -> -\n");
	EXPECT_EQ(play::fairness_line(3, 2, draw.odds, 7),
	          "Odds: with 2 rows each name ends under each outcome with a chance of 12.50 % to 50.00 % "
	          "(fair: 33.33 %); --fair would use 7 rows.\n");
	// An outcome under more than one post is spoken of as one, counted:
	// what a name gets, not where it ends.
	const std::vector<play::outcome_chance> repeated = {{"win", 3, 0.05, 0.2}, {"-", 27, 0.8, 0.95}};
	EXPECT_EQ(play::fairness_line(30, 2, draw.odds, 7, repeated),
	          "Odds: with 2 rows each name gets win with a chance of 5.00 % to 20.00 % (fair: 10 %), - with a "
	          "chance of 80.00 % to 95.00 % (fair: 90 %); --fair would use 7 rows.\n");
	EXPECT_EQ(play::placed_fairness_line(30, repeated),
	          "Odds: the outcomes are placed by the draw, so each name gets win with a chance of exactly 1 in 10, "
	          "- with a chance of exactly 9 in 10.\n");
	EXPECT_EQ(play::placed_fairness_line(3, {{"a", 1, 0, 0}, {"b", 1, 0, 0}, {"c", 1, 0, 0}}),
	          play::placed_fairness_line(3));
	EXPECT_EQ(play::percent_text(0.00004), "under 0.01 %");
	EXPECT_EQ(play::percent_text(0.0), "0.00 %");
	EXPECT_EQ(play::json_text(draw),
	          "{\"time\": \"2026-12-14T12:00:03Z\", \"seed\": 1797249603, \"posts\": 3, \"rows\": 2, "
	          "\"names\": [\"Al\", \"Bea \\\"B\\\" \\\\\", \"Cy\"], \"outcomes\": [\"tea\", \"-\", \"cake\"], "
	          "\"result\": [{\"name\": \"Al\", \"outcome\": \"cake\", \"post\": 2}, "
	          "{\"name\": \"Bea \\\"B\\\" \\\\\", \"outcome\": \"tea\", \"post\": 0}, "
	          "{\"name\": \"Cy\", \"outcome\": \"-\", \"post\": 1}], "
	          "\"odds\": {\"min\": 12.5000, \"max\": 50.0000, \"fair\": 33.3333}, \"fair_rows\": 7, "
	          "\"command\": \"ladder-play --at=2026-12-14T12:00:03Z --rows=2 Al 'Bea \\\"B\\\" \\\\' Cy\"}\n");
}

} // namespace

// The results grouped as people read them, for a draw whose paths end
// where `ends` says: each outcome with its names, in the order given (an
// ordering draw's places by number, not as text), then the blanks.
TEST(play_report, results_grouped_by_outcome)
{
	struct group_case {
		const char *what;
		std::vector<std::string> outcomes;
		std::vector<int> ends;
		std::vector<play::result_group> groups;
		std::vector<std::string> given = {}; // the outcomes as typed, where the seed placed them otherwise
	};
	const std::vector<group_case> cases = {
	        {"a winner, then the blanks", {"win", "-", "-"}, {1, 2, 0}, {{"win", {"Cy"}}, {"-", {"Al", "Bea"}}}},
	        {"an outcome twice, in the order typed",
	         {"tea", "coffee", "tea"},
	         {2, 1, 0},
	         {{"tea", {"Al", "Cy"}}, {"coffee", {"Bea"}}}},
	        {"places by number", {"10", "2", "1"}, {0, 1, 2}, {{"1", {"Cy"}}, {"2", {"Bea"}}, {"10", {"Al"}}}},
	        {"all blank", {"-", "-", "-"}, {0, 1, 2}, {{"-", {"Al", "Bea", "Cy"}}}},
	        {"placed by the seed, in the order typed",
	         {"coffee", "tea", "-"},
	         {0, 1, 2},
	         {{"tea", {"Bea"}}, {"coffee", {"Al"}}, {"-", {"Cy"}}},
	         {"tea", "coffee"}},
	};
	for (const group_case &c : cases) {
		play::draw_record draw;
		draw.names = {"Al", "Bea", "Cy"};
		draw.outcomes = c.outcomes;
		draw.drawn.end_post = c.ends;
		for (const std::string &outcome : c.given)
			draw.chances.push_back({outcome, 1, 0, 0});
		const std::vector<play::result_group> groups = play::result_groups(draw);
		ASSERT_EQ(groups.size(), c.groups.size()) << c.what;
		for (std::size_t i = 0; i < groups.size(); ++i) {
			EXPECT_EQ(groups[i].outcome, c.groups[i].outcome) << c.what;
			EXPECT_EQ(groups[i].names, c.groups[i].names) << c.what;
		}
	}
}
