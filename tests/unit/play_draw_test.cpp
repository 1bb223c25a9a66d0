// A draw composed without a terminal: what the pipe, --json and the page
// all show, from the options and a time.
#include <play/draw.hpp>
#include <play/shape.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a test-data file whole and in binary; the fixtures are the ones the command-line tests
// compare against.
std::string fixture(const char *name)
{
	std::ifstream file(std::string(LADDER_TEST_DATA) + "/" + name, std::ios::binary);
	return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Options with only names and outcomes set; every other field keeps play::options' defaults, so
// each test changes just what it checks.
play::options names(std::vector<std::string> people, std::vector<std::string> outcomes = {})
{
	play::options opts;
	opts.names = std::move(people);
	opts.outcomes = std::move(outcomes);
	return opts;
}

// The fixture is what ladder-play wrote to a pipe for this draw.
TEST(play_draw, composes_what_a_pipe_gets)
{
	// Time 0 with the names and outcomes the command-line test passes, so the composed text must
	// equal what the built program writes to a pipe.
	const play::composed_draw draw =
	        play::compose_draw(names({"Mary Ann", "김철수", "Jose\u0331", "Zoë"}, {"free coffee", "김밥"}), 0, {});
	EXPECT_EQ(draw.error, "");
	ASSERT_TRUE(draw.record && draw.picture);
	EXPECT_EQ(draw.text, fixture("play-at-0.txt"));
	// Time 0 gives seed 0, and with no rows given the record holds default_rows.
	EXPECT_EQ(draw.record->seed, 0U);
	EXPECT_EQ(draw.record->rows, play::default_rows);
}

TEST(play_draw, json_and_odds_have_no_picture)
{
	play::options json = names({"Al", "Bea"});
	json.json = true;
	// Given time 1797249603, the text starts with 2026-12-14T12:00:03Z and the same number as
	// seed.
	const play::composed_draw drawn = play::compose_draw(json, 1797249603, {});
	EXPECT_FALSE(drawn.picture);
	EXPECT_TRUE(drawn.text.starts_with(R"({"time": "2026-12-14T12:00:03Z", "seed": 1797249603,)")) << drawn.text;

	play::options odds = names({"Bartholomew Smith", "Bea"}, {"a very long outcome"});
	odds.what = play::action::odds;
	odds.ascii = true;
	const play::composed_draw table = play::compose_draw(odds, 0, {});
	// The odds table draws no ladder, so there is no record either.
	EXPECT_FALSE(table.record);
	EXPECT_TRUE(table.text.starts_with("Odds: with 10 rows ")) << table.text;
	// Long labels are cut with the picture's own mark: three dots in ASCII.
	EXPECT_NE(table.text.find("Bartholom..."), std::string::npos) << table.text;
	// With ascii set, every byte must be below 0x80: names, table and cut marks alike.
	for (const char c : table.text)
		EXPECT_EQ(static_cast<unsigned char>(c) & 0x80U, 0U) << table.text;
}

// Refusals are one line, their limits taken from the shape's constants.
TEST(play_draw, refusals)
{
	struct refusal_case {
		play::options opts;
		std::string error;
	};
	// max_posts + 1 names; most drops the last, a full ladder that the tiny fairness below cannot
	// satisfy.
	std::vector<std::string> too_many;
	for (int i = 0; i <= play::max_posts; ++i)
		too_many.push_back("n" + std::to_string(i));
	std::vector<std::string> most(too_many.begin(), too_many.end() - 1);
	play::options unfair = names(most);
	// fair_points is the value checked and fair_text what the message quotes back, so both are
	// set.
	unfair.fair_points = 0.000001;
	unfair.fair_text = "0.000001";
	const std::string limits = std::to_string(play::min_posts) + " to " + std::to_string(play::max_posts);
	const refusal_case cases[] = {
	        {names({}), "no names given"},
	        {names({"Al"}), "only one name given, 'Al': a ladder needs " + limits},
	        {names(too_many), "51 names given: a ladder takes " + limits},
	        {names({"Al", "B\tb"}), "invalid name 'B'$'\\t''b': it holds a control character"},
	        {names({"Al", "Bea"}, {"x", ""}), "invalid outcome '': it is empty"},
	        {names({"Al", "Bea"}, {"1", "2", "3"}), "3 outcomes for 2 names: give at most one outcome per name"},
	        {names({"Kim", "Lee", "Kim"}), "two players are named 'Kim'; each needs a name of their own"},
	        // Written otherwise, the same name is the same name.
	        {names({"Jos\u00e9", "Lee", "Jose\u0301"}),
	         "two players are named 'Jos\u00e9'; each needs a name of their own"},
	        {unfair, "no ladder of up to " + std::to_string(play::max_rows) +
	                         " rows puts every chance for 50 "
	                         "names within '0.000001' points of fair"},
	};
	// A refusal leaves only error set: no record, no picture text.
	for (const refusal_case &c : cases) {
		const play::composed_draw draw = play::compose_draw(c.opts, 0, {});
		EXPECT_EQ(draw.error, c.error);
		EXPECT_FALSE(draw.record) << c.error;
		EXPECT_EQ(draw.text, "") << c.error;
	}
}

} // namespace
