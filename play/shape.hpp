// A ladder of any shape, for ladder-play: 2 to 50 posts and 1 to 10,000
// rows, its rungs placed by the same random source and rung rule as
// ladder's ten by ten board, and every path traced through it.
#ifndef LADDER_PLAY_SHAPE_HPP
#define LADDER_PLAY_SHAPE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace play {

inline constexpr int min_posts = 2;
inline constexpr int max_posts = 50;
inline constexpr int min_rows = 1;
inline constexpr int max_rows = 10'000;
inline constexpr int default_rows = 10;

// One row's rungs: bit p is set when a rung joins post p to post p + 1.
using row_rungs = std::uint64_t;

// The post a path at the given post moves to across one row.
constexpr int cross_row(row_rungs rungs, int post) noexcept
{
	if ((rungs >> static_cast<unsigned>(post) & 1U) != 0)
		return post + 1;
	if (post > 0 && (rungs >> static_cast<unsigned>(post - 1) & 1U) != 0)
		return post - 1;
	return post;
}

// The crossing that ladder::follow_paths takes, for a ladder's rows of rungs.
inline auto rung_crossing(const std::vector<row_rungs> &rows) noexcept
{
	return [&rows](int row, int post) { return cross_row(rows[static_cast<std::size_t>(row)], post); };
}

struct shaped_ladder {
	int posts = 0;
	std::vector<row_rungs> rows;
	// The post where the path from the top of post k ends, for each k.
	std::vector<int> end_post;
	// The outcome under each post, by its place among the outcomes given:
	// k under post k, unless the outcomes were placed by the seed.
	std::vector<int> placement;
};

// How the outcomes stand under the posts: in the order given, or placed
// in an order drawn from the seed once the rungs are drawn, every order
// equally likely.  Placed, every name reaches every outcome with the same
// chance, on a ladder of any rows: whatever the rungs do to the paths, the
// outcome under a path's end is any of them with chance 1 / posts.
enum class placing { as_given, by_seed };

// Draws a ladder of the given shape from a seed, the way ladder draws its
// own from the same seed, and places the outcomes.
shaped_ladder draw_shape(std::uint32_t seed, int posts, int rows, placing outcomes = placing::as_given);

} // namespace play

#endif
