// The ladder lottery: a board of ten posts and ten rows of rungs, the random
// source that places the rungs, and the tracing of every path from top to
// bottom.  Everything here is fixed-size and allocation-free; the seed is
// always an argument, so nothing in this library reads the clock.
#ifndef LADDER_LADDER_HPP
#define LADDER_LADDER_HPP

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ladder {

inline constexpr int post_count = 10;
inline constexpr int row_count = 10;

// What one cell of the board holds: whether a rung touches this post on this
// row, and on which side.
enum class cell_code : std::uint8_t {
	plain_post = 0,
	rung_left = 1,
	rung_right = 2,
};

// One label per post, A to J at the top.
using labels = std::array<char, post_count>;

// Ten rows of ten cell codes, stored row by row.
struct board {
	std::array<cell_code, std::size_t{row_count} * post_count> cells{};

	[[nodiscard]] constexpr cell_code &at(int row, int post) noexcept { return cells[index(row, post)]; }
	[[nodiscard]] constexpr cell_code at(int row, int post) const noexcept { return cells[index(row, post)]; }

	friend constexpr bool operator==(const board &, const board &) = default;

private:
	static constexpr std::size_t index(int row, int post) noexcept
	{
		return static_cast<std::size_t>(row) * post_count + static_cast<std::size_t>(post);
	}
};

// The 64-bit linear congruential generator that places the rungs.  Its
// state is the low and high 32-bit halves of one 64-bit number.
class random_source {
public:
	static constexpr std::uint32_t seed_multiplier = 0x015A4E35;
	static constexpr std::uint64_t multiplier = 0x0000015A'00004E35;

	constexpr random_source() noexcept = default;
	constexpr explicit random_source(std::uint32_t seed_value) noexcept { seed(seed_value); }

	// Sets the state from a seed; the high half always starts at zero.
	constexpr void seed(std::uint32_t seed_value) noexcept
	{
		state_ = static_cast<std::uint32_t>(seed_value * seed_multiplier + 1U);
	}

	// Steps the state and returns its high half without the top bit, a
	// number from 0 to 2^31 - 1.
	constexpr std::uint32_t draw() noexcept
	{
		state_ = state_ * multiplier + 1U;
		return static_cast<std::uint32_t>(state_ >> 32U) & 0x7FFF'FFFFU;
	}

	[[nodiscard]] constexpr std::uint32_t low_half() const noexcept { return static_cast<std::uint32_t>(state_); }
	[[nodiscard]] constexpr std::uint32_t high_half() const noexcept
	{
		return static_cast<std::uint32_t>(state_ >> 32U);
	}

private:
	std::uint64_t state_ = 0;
};

// The seed a run takes from the clock: whole seconds since 1970-01-01
// 00:00:00 UTC, kept modulo 2^32, so that a clock that fails with -1 seeds
// with 0xFFFFFFFF.  The caller reads the clock; this library never does.
constexpr std::uint32_t seed_from_clock(std::int64_t seconds) noexcept
{
	return static_cast<std::uint32_t>(seconds);
}

// Anything that hands out draws the way random_source does; tests use it to
// script the draws that generation sees.
template <typename T>
concept draw_source = std::convertible_to<decltype(std::declval<T &>().draw()), std::uint32_t>;

// Sets the top labels to A to J and clears every cell of the board.
constexpr void prepare(labels &top_labels, board &rungs) noexcept
{
	for (int post = 0; post < post_count; ++post)
		top_labels[static_cast<std::size_t>(post)] = static_cast<char>('A' + post);
	rungs = board{};
}

// The rung rule for one row of a ladder of any width: each candidate post
// from the left takes one draw and gets a rung to its right neighbour when
// the draw, reduced modulo 100, is odd; the post right of a new rung is
// skipped without a draw.  on_rung(post) hears of each rung from post to
// post + 1, and each draw taken adds one to draws: a running count over
// all the rows, because a count returned per row costs the ten by ten draw
// 1 % more instructions.
template <draw_source Source, typename OnRung>
constexpr void draw_row(int posts, Source &source, OnRung &&on_rung, int &draws) noexcept
{
	int post = 0;
	while (post < posts - 1) {
		++draws;
		if (static_cast<std::uint32_t>(source.draw()) % 100U % 2U == 1U) {
			on_rung(post);
			post += 2;
		} else {
			post += 1;
		}
	}
}

// Fills a prepared board with rungs, row by row, by the rung rule.  Returns
// how many draws were taken, 50 to 90.
template <draw_source Source>
constexpr int generate_rungs(board &rungs, Source &source) noexcept
{
	int draws = 0;
	for (int row = 0; row < row_count; ++row) {
		const auto place = [&rungs, row](int post) {
			rungs.at(row, post) = cell_code::rung_right;
			rungs.at(row, post + 1) = cell_code::rung_left;
		};
		draw_row(post_count, source, place, draws);
	}
	return draws;
}

// Where a path at the given post goes across one row of the board.
constexpr int cross_cell(cell_code code, int post) noexcept
{
	switch (code) {
	case cell_code::rung_left:
		return post - 1;
	case cell_code::rung_right:
		return post + 1;
	case cell_code::plain_post:
		break;
	}
	return post;
}

// Follows every path down a ladder of any shape, one row at a time, the one
// place where paths are traced: post_of[k] starts as the post where path k
// is and ends as the post where it arrives.  cross(row, post) gives the post
// a path at `post` moves to across `row`, and on_row(row, post_of) hears
// where every path is below each row.
template <typename Posts, typename Cross, typename OnRow>
constexpr void follow_paths(Posts &post_of, int rows, Cross &&cross, OnRow &&on_row)
{
	for (int row = 0; row < rows; ++row) {
		for (auto &post : post_of)
			post = cross(row, post);
		on_row(row, std::as_const(post_of));
	}
}

// Follows the path from the top of each post down the board, crossing every
// rung it meets, and returns the labels that arrive under each post.
constexpr labels trace(const board &rungs, const labels &top_labels) noexcept
{
	std::array<int, post_count> post_of{};
	for (int path = 0; path < post_count; ++path)
		post_of[static_cast<std::size_t>(path)] = path;
	const auto cross = [&rungs](int row, int post) { return cross_cell(rungs.at(row, post), post); };
	follow_paths(post_of, row_count, cross, [](int, const auto &) {});
	labels bottom_labels{};
	for (std::size_t path = 0; path < post_of.size(); ++path)
		bottom_labels[static_cast<std::size_t>(post_of[path])] = top_labels[path];
	return bottom_labels;
}

// Everything one run draws and prints.
struct lottery {
	labels top_labels{};
	board rungs{};
	labels bottom_labels{};
	int draws = 0;
};

// Draws the whole ladder for one seed: prepare, seed, generate rungs, trace.
constexpr lottery draw_lottery(std::uint32_t seed) noexcept
{
	lottery result;
	prepare(result.top_labels, result.rungs);
	random_source source(seed);
	result.draws = generate_rungs(result.rungs, source);
	result.bottom_labels = trace(result.rungs, result.top_labels);
	return result;
}

} // namespace ladder

#endif
