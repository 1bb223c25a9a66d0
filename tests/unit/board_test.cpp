/*
 * Unit tests for the ladder board: prepare, draw_lottery for seeds 0 and 1, generate_rungs driven
 * by scripted draws, and trace. Boards are written as rows of cell-code digits, and helpers
 * convert in both directions, so whole rows compare as text and a failing row prints readably.
 * scripted_source stands in for the random source, feeding generate_rungs a fixed list of draws
 * and counting how many it took, so each test can check the draw count exactly.
 */
#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using ladder::board;
using ladder::cell_code;
using ladder::labels;

// The array bound admits only a literal of exactly post_count characters; copy_n takes those and
// drops the terminating null. Being constexpr, the result can also be used in the static_asserts.
constexpr labels letters(const char (&text)[ladder::post_count + 1])
{
	labels out{};
	std::copy_n(text, ladder::post_count, out.begin());
	return out;
}

// Board rows written as cell-code digits, e.g. "0000000021".
board board_from_rows(const std::array<const char *, ladder::row_count> &rows)
{
	// Each character minus '0' becomes the cell code, so a row is read as ten single-digit codes,
	// one per post.
	board out;
	for (int row = 0; row < ladder::row_count; ++row)
		for (int post = 0; post < ladder::post_count; ++post)
			out.at(row, post) = static_cast<cell_code>(rows[static_cast<std::size_t>(row)][post] - '0');
	return out;
}

// Inverse of board_from_rows for one row, so a mismatch shows as a digit string rather than as a
// board.
std::string row_digits(const board &b, int row)
{
	std::string out;
	for (int post = 0; post < ladder::post_count; ++post)
		out += static_cast<char>('0' + static_cast<int>(b.at(row, post)));
	return out;
}

// Hands out a fixed list of draws and counts how many were taken.
struct scripted_source {
	std::vector<std::uint32_t> draws;
	// Index of the next draw to hand out, and also the number taken so far.
	std::size_t taken = 0;

	std::uint32_t draw()
	{
		// Running past the script is a fault of the code under test.
		EXPECT_LT(taken, draws.size());
		// Past the end it returns 0 so the test keeps running and reports the failure, rather than
		// reading beyond the vector.
		return taken < draws.size() ? draws[taken++] : 0;
	}
};

// The worked example for seed 0 also holds at compile time.
static_assert(ladder::draw_lottery(0).draws == 65);
static_assert(ladder::draw_lottery(0).bottom_labels == letters("CAEDBGHIJF"));

TEST(board, prepare_sets_top_labels_and_clears_every_cell)
{
	labels top{};
	board b;
	// A cell is set first, so the later comparison with an empty board proves that prepare clears
	// the cells.
	b.at(3, 4) = cell_code::rung_right;
	ladder::prepare(top, b);
	EXPECT_EQ(top, letters("ABCDEFGHIJ"));
	EXPECT_EQ(b, board{});
}

TEST(board, worked_example_seed_0)
{
	const ladder::lottery drawn = ladder::draw_lottery(0);
	const board expected = board_from_rows({
	        "0000000021",
	        "0212100021",
	        "2121021210",
	        "2100000210",
	        "2100212121",
	        "2121210210",
	        "2100002100",
	        "2121002121",
	        "0002121210",
	        "2100021000",
	});
	for (int row = 0; row < ladder::row_count; ++row)
		EXPECT_EQ(row_digits(drawn.rungs, row), row_digits(expected, row)) << "row " << row;
	EXPECT_EQ(drawn.draws, 65);
	EXPECT_EQ(drawn.top_labels, letters("ABCDEFGHIJ"));
	EXPECT_EQ(drawn.bottom_labels, letters("CAEDBGHIJF"));
}

TEST(board, worked_example_seed_1)
{
	const ladder::lottery drawn = ladder::draw_lottery(1);
	EXPECT_EQ(drawn.draws, 60);
	EXPECT_EQ(drawn.bottom_labels, letters("BACDEHFJIG"));
}

// One row driven by scripted draws; the remaining rows get no rung.
struct row_case {
	const char *name;
	std::vector<std::uint32_t> row_draws;
	const char *expected_row;
};

TEST(board, scripted_first_row)
{
	// Each draw decides the post it is taken at, and the post after a rung takes none:
	// {1,0,1,0,0,0,0} puts a rung at 0-1, skips post 1, takes 0 at post 2, puts a rung at 3-4,
	// skips post 4, then takes 0 at posts 5 to 8. That is seven draws.
	const std::vector<row_case> cases = {
	        {"every draw even: no rung, nine draws", {0, 2, 100, 4, 6, 8, 10, 12, 14}, "0000000000"},
	        {"every draw odd: five rungs, five draws", {1, 3, 101, 5, 7}, "2121212121"},
	        {"a rung at posts 7 and 8 ends the scan", {0, 0, 0, 0, 0, 0, 0, 99}, "0000000210"},
	        {"a rung at posts 8 and 9", {0, 0, 0, 0, 0, 0, 0, 0, 1}, "0000000021"},
	        {"the post after a rung takes no draw", {1, 0, 1, 0, 0, 0, 0}, "2102100000"},
	};
	for (const row_case &c : cases) {
		scripted_source source;
		source.draws = c.row_draws;
		// Every remaining row is all even and so takes exactly nine draws. The script is then used
		// up exactly, which the two draw-count checks below rely on.
		source.draws.insert(source.draws.end(), std::size_t{9} * (ladder::row_count - 1), 0);
		board b;
		const int draws = ladder::generate_rungs(b, source);
		EXPECT_EQ(row_digits(b, 0), c.expected_row) << c.name;
		EXPECT_EQ(static_cast<std::size_t>(draws), source.draws.size()) << c.name;
		EXPECT_EQ(source.taken, source.draws.size()) << c.name;
		for (int row = 1; row < ladder::row_count; ++row)
			EXPECT_EQ(row_digits(b, row), "0000000000") << c.name;
	}
}

TEST(board, every_draw_odd_fills_each_row_with_five_rungs)
{
	scripted_source source;
	source.draws.assign(std::size_t{5} * ladder::row_count, 1);
	board b;
	// Five draws per row over ten rows makes 50.
	EXPECT_EQ(ladder::generate_rungs(b, source), 50);
	for (int row = 0; row < ladder::row_count; ++row)
		EXPECT_EQ(row_digits(b, row), "2121212121");
	// Every row swaps the same five pairs, so ten rows put everyone back.
	EXPECT_EQ(ladder::trace(b, letters("ABCDEFGHIJ")), letters("ABCDEFGHIJ"));
}

struct trace_case {
	const char *name;
	std::array<const char *, ladder::row_count> rows;
	labels expected;
};

TEST(board, trace_follows_the_rungs)
{
	const std::vector<trace_case> cases = {
	        {"no rung",
	         {"0000000000", "0000000000", "0000000000", "0000000000", "0000000000", "0000000000", "0000000000",
	          "0000000000", "0000000000", "0000000000"},
	         letters("ABCDEFGHIJ")},
	        {"one rung swaps two neighbours",
	         {"0000000000", "0000000000", "0000000000", "0000000000", "0000021000", "0000000000", "0000000000",
	          "0000000000", "0000000000", "0000000000"},
	         letters("ABCDEGFHIJ")},
	        {"a staircase carries A to the far right",
	         {"2100000000", "0210000000", "0021000000", "0002100000", "0000210000", "0000021000", "0000002100",
	          "0000000210", "0000000021", "0000000000"},
	         letters("BCDEFGHIJA")},
	        {"the edge posts",
	         {"2100000021", "0000000000", "0000000000", "0000000000", "0000000000", "0000000000", "0000000000",
	          "0000000000", "0000000000", "0000000000"},
	         letters("BACDEFGHJI")},
	};
	for (const trace_case &c : cases)
		EXPECT_EQ(ladder::trace(board_from_rows(c.rows), letters("ABCDEFGHIJ")), c.expected) << c.name;
}

TEST(board, trace_carries_whatever_the_top_labels_are)
{
	board b;
	b.at(0, 0) = cell_code::rung_right;
	b.at(0, 1) = cell_code::rung_left;
	// trace moves whatever labels it is given, so digits swap just as letters do.
	EXPECT_EQ(ladder::trace(b, letters("0123456789")), letters("1023456789"));
}

} // namespace
