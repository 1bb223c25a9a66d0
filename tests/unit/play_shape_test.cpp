// ladder-play's draw of any shape and its exact odds.
#include <play/chances.hpp>
#include <play/shape.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Hands out a scripted list of draws, then zeros.
struct scripted_draws {
	std::vector<std::uint32_t> draws;
	std::size_t next = 0;

	std::uint32_t draw() { return next < draws.size() ? draws[next++] : 0; }
};

TEST(play_shape, the_rung_rule_for_any_width)
{
	struct rule_case {
		std::vector<std::uint32_t> draws;
		play::row_rungs rungs;
		int posts;
		int draws_taken;
	};
	const rule_case cases[] = {
	        {{1}, 0b1, 2, 1},
	        {{2}, 0b0, 2, 1},
	        // An odd draw skips the next candidate without a draw.
	        {{1, 2, 1}, 0b1001, 5, 3},
	        {{0, 0, 0, 0}, 0b0, 5, 4},
	        {{1, 1}, 0b101, 5, 2},
	        // Only parity counts: 199 % 100 is 99, odd.
	        {{199, 7}, 0b01, 3, 1},
	        {std::vector<std::uint32_t>(49, 3), 0x1'5555'5555'5555ULL, 50, 25},
	};
	for (const rule_case &c : cases) {
		scripted_draws source{c.draws};
		play::row_rungs rungs = 0;
		// The count runs on from what the rows before took.
		int taken = 100;
		ladder::draw_row(
		        c.posts, source, [&rungs](int post) { rungs |= 1ULL << post; }, taken);
		EXPECT_EQ(rungs, c.rungs) << c.posts;
		EXPECT_EQ(taken, 100 + c.draws_taken) << c.posts;
	}
}

// The ten by ten shape is ladder's own board: the same rungs and the same
// bottom order for the same second.
TEST(play_shape, ten_by_ten_is_ladders_board)
{
	for (const std::int64_t second : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1797249603}, std::int64_t{-1},
	                                  std::int64_t{4294967296}, std::int64_t{2000000000}}) {
		const std::uint32_t seed = ladder::seed_from_clock(second);
		const ladder::lottery expected = ladder::draw_lottery(seed);
		const play::shaped_ladder drawn = play::draw_shape(seed, ladder::post_count, ladder::row_count);
		ASSERT_EQ(drawn.rows.size(), std::size_t{ladder::row_count});
		for (int row = 0; row < ladder::row_count; ++row)
			for (int post = 0; post < ladder::post_count; ++post) {
				const bool right = (drawn.rows[static_cast<std::size_t>(row)] >> post & 1U) != 0;
				EXPECT_EQ(right, expected.rungs.at(row, post) == ladder::cell_code::rung_right)
				        << second << " row " << row << " post " << post;
			}
		for (int start = 0; start < ladder::post_count; ++start) {
			const int end = drawn.end_post[static_cast<std::size_t>(start)];
			EXPECT_EQ(expected.bottom_labels[static_cast<std::size_t>(end)], 'A' + start) << second;
		}
	}
}

TEST(play_shape, every_shape_is_a_ladder)
{
	struct shape_case {
		int posts;
		int rows;
	};
	for (const shape_case c : {shape_case{2, 1}, shape_case{2, 10}, shape_case{50, 1}, shape_case{50, 10},
	                           shape_case{10, 10'000}, shape_case{50, 10'000}}) {
		const play::shaped_ladder drawn = play::draw_shape(1797249603U, c.posts, c.rows);
		ASSERT_EQ(drawn.rows.size(), static_cast<std::size_t>(c.rows));
		bool any_rung = false;
		for (const play::row_rungs rungs : drawn.rows) {
			EXPECT_EQ(rungs & rungs >> 1, 0U) << "touching rungs";
			EXPECT_EQ(rungs >> (c.posts - 1), 0U) << "a rung off the right edge";
			any_rung = any_rung || rungs != 0;
		}
		EXPECT_TRUE(any_rung);
		std::vector<int> seen(static_cast<std::size_t>(c.posts));
		for (const int end : drawn.end_post)
			++seen.at(static_cast<std::size_t>(end));
		EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(c.posts), 1)) << "not a permutation";
	}
}

// The odds by brute force: every rung pattern of every row, each weighted
// by one half per draw it takes.
std::vector<double> enumerated_odds(int posts, int rows)
{
	struct pattern {
		play::row_rungs rungs;
		double chance;
	};
	std::vector<pattern> patterns;
	const auto grow = [&](auto &self, int post, play::row_rungs rungs, double chance) -> void {
		if (post >= posts - 1) {
			patterns.push_back({rungs, chance});
			return;
		}
		self(self, post + 2, rungs | 1ULL << post, chance / 2);
		self(self, post + 1, rungs, chance / 2);
	};
	grow(grow, 0, 0, 1.0);
	const auto size = static_cast<std::size_t>(posts);
	std::vector<double> odds(size * size);
	const auto walk = [&](auto &self, int row, std::vector<int> post_of, double chance) -> void {
		if (row == rows) {
			for (std::size_t start = 0; start < size; ++start)
				odds[start * size + static_cast<std::size_t>(post_of[start])] += chance;
			return;
		}
		for (const pattern &p : patterns) {
			std::vector<int> next = post_of;
			for (int &post : next)
				post = play::cross_row(p.rungs, post);
			self(self, row + 1, next, chance * p.chance);
		}
	};
	std::vector<int> start(size);
	for (std::size_t post = 0; post < size; ++post)
		start[post] = static_cast<int>(post);
	walk(walk, 0, start, 1.0);
	return odds;
}

TEST(play_odds, the_chain_matches_every_rung_pattern)
{
	for (int posts = 2; posts <= 6; ++posts)
		for (int rows = 1; rows <= 4; ++rows) {
			const std::vector<double> expected = enumerated_odds(posts, rows);
			const play::odds_table odds = play::ideal_odds(posts, rows);
			ASSERT_EQ(odds.chance.size(), expected.size());
			for (std::size_t i = 0; i < expected.size(); ++i)
				EXPECT_NEAR(odds.chance[i], expected[i], 1e-12)
				        << posts << " posts, " << rows << " rows";
		}
}

// docs/odds.csv counts, for each top label, the seeds of all 2^32 that put
// it under each post; the ideal odds are those of fair draws.
TEST(play_odds, ten_by_ten_is_close_to_the_real_generator)
{
	std::ifstream csv(LADDER_SOURCE_DIR "/docs/odds.csv");
	ASSERT_TRUE(csv.good());
	std::string line;
	std::getline(csv, line);
	const play::odds_table odds = play::ideal_odds(10, 10);
	double furthest = 0;
	for (int start = 0; start < 10; ++start) {
		ASSERT_TRUE(std::getline(csv, line));
		std::istringstream fields(line);
		std::string field;
		std::getline(fields, field, ',');
		for (int end = 0; end < 10; ++end) {
			ASSERT_TRUE(std::getline(fields, field, ','));
			const double real = std::stod(field) / 4294967296.0;
			furthest = std::max(furthest, std::fabs(real - odds.at(start, end)));
		}
	}
	// The generator's draws are not quite independent fair coins: the
	// furthest it strays is 0.0026 percentage points (J under J), the
	// figure the README gives.
	EXPECT_GT(furthest, 0.000025);
	EXPECT_LT(furthest, 0.000027);
}

TEST(play_odds, ten_rows_of_ten_posts)
{
	const play::odds_spread spread = play::spread_of(play::ideal_odds(10, 10));
	EXPECT_NEAR(spread.min * 100, 0.02, 0.005);
	EXPECT_NEAR(spread.max * 100, 29.30, 0.005);
}

// An outcome under several posts: a name's chance of it is the sum of its
// chances of those posts, here checked against the table itself, and a
// name's chances of the distinct outcomes add up to 1.
TEST(play_odds, a_repeated_outcome_is_counted_once)
{
	const play::odds_table odds = play::ideal_odds(5, 3);
	const std::vector<std::string> outcomes = {"-", "win", "-", "-", "win"};
	const std::vector<play::outcome_chance> chances = play::outcome_chances(outcomes, odds);
	ASSERT_EQ(chances.size(), 2U);
	EXPECT_EQ(chances[0].outcome, "-");
	EXPECT_EQ(chances[0].count, 3);
	EXPECT_EQ(chances[1].count, 2);
	double lowest_win = 1;
	double highest_win = 0;
	for (int start = 0; start < 5; ++start) {
		const double win = odds.at(start, 1) + odds.at(start, 4);
		lowest_win = std::min(lowest_win, win);
		highest_win = std::max(highest_win, win);
	}
	EXPECT_NEAR(chances[1].min, lowest_win, 1e-12);
	EXPECT_NEAR(chances[1].max, highest_win, 1e-12);
	EXPECT_NEAR(chances[0].min + chances[1].max, 1, 1e-12);
	// Placed by the draw, each is exactly its count in five.
	const std::vector<play::outcome_chance> placed = play::outcome_chances(outcomes, play::placed_odds(odds));
	EXPECT_NEAR(placed[1].min, 0.4, 1e-12);
	EXPECT_NEAR(placed[1].max, 0.4, 1e-12);
}

// The fewest fair rows are fair, one row fewer is not, and every number of
// names up to 50 has some.
// Placed by the draw, the outcomes make any ladder exactly fair: every
// chance is 1 / N, for ladders far from fair by themselves.
TEST(play_odds, outcomes_placed_by_the_draw_are_fair_at_any_size)
{
	for (const auto &[posts, rows] : {std::pair{3, 1}, {6, 10}, {30, 10}, {50, 1}}) {
		const play::odds_table ladder = play::ideal_odds(posts, rows);
		const play::odds_table placed = play::placed_odds(ladder);
		const play::odds_spread spread = play::spread_of(ladder);
		EXPECT_GT(spread.max, 1.5 / posts) << posts << " by " << rows << " is fair by itself";
		for (const double chance : placed.chance)
			EXPECT_NEAR(chance, 1.0 / posts, 1e-12) << posts << " by " << rows;
	}
}

// Over many seeds each name reaches each outcome as often as chance says,
// within five standard deviations, and each outcome stands under each
// post as often; the order given, on the same ladders, is far from it.
TEST(play_odds, placement_over_many_seeds)
{
	constexpr int posts = 5;
	constexpr int rows = 3;
	constexpr int seeds = 200'000;
	constexpr std::size_t cells = std::size_t{posts} * posts;
	std::vector<int> reached(cells);
	std::vector<int> stood(cells);
	std::vector<int> unplaced(cells);
	for (std::uint32_t seed = 0; seed < seeds; ++seed) {
		const play::shaped_ladder drawn = play::draw_shape(seed, posts, rows, play::placing::by_seed);
		const play::shaped_ladder plain = play::draw_shape(seed, posts, rows);
		ASSERT_EQ(drawn.rows, plain.rows) << seed;
		for (std::size_t k = 0; k < posts; ++k) {
			const auto end = static_cast<std::size_t>(drawn.end_post[k]);
			++reached[k * posts + static_cast<std::size_t>(drawn.placement[end])];
			++stood[k * posts + static_cast<std::size_t>(drawn.placement[k])];
			++unplaced[k * posts + static_cast<std::size_t>(plain.placement[end])];
		}
	}
	const double expected = static_cast<double>(seeds) / posts;
	const double bound = 5 * std::sqrt(expected * (1 - 1.0 / posts));
	for (std::size_t cell = 0; cell < reached.size(); ++cell) {
		EXPECT_NEAR(reached[cell], expected, bound) << "name " << cell / posts << ", outcome " << cell % posts;
		EXPECT_NEAR(stood[cell], expected, bound) << "post " << cell / posts << ", outcome " << cell % posts;
	}
	EXPECT_LT(unplaced[posts - 1], expected / 10) << "the first name reached the last outcome as often";
}

TEST(play_odds, fewest_fair_rows)
{
	for (int posts = 2; posts <= play::max_posts; ++posts) {
		const int rows = play::fewest_fair_rows(posts, 1.0, play::max_rows);
		ASSERT_GT(rows, 0) << posts;
		const double fair = 1.0 / posts;
		const auto within = [&](int r) {
			const play::odds_spread s = play::spread_of(play::ideal_odds(posts, r));
			return fair - s.min <= 0.01 && s.max - fair <= 0.01;
		};
		if (posts % 8 == 2 || posts == play::max_posts) {
			EXPECT_TRUE(within(rows)) << posts;
			EXPECT_FALSE(within(rows - 1)) << posts;
		}
	}
	EXPECT_EQ(play::fewest_fair_rows(10, 1.0, play::max_rows), 91);
	EXPECT_EQ(play::fewest_fair_rows(2, 100, play::max_rows), 1);
	EXPECT_EQ(play::fewest_fair_rows(50, 0.0001, 100), 0);
}

} // namespace
