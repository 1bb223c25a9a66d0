#include "shape.hpp"

#include <ladder/ladder.hpp>

#include <cstddef>
#include <numeric>
#include <utility>

namespace play {

namespace {

// A number from 0 to bound - 1, each exactly as likely as the others: a
// draw (0 to 2^31 - 1) at or past the largest multiple of bound that fits
// is drawn again, so that no remainder comes up more often than another.
int uniform_below(ladder::random_source &source, int bound)
{
	constexpr std::uint32_t draws = 0x8000'0000U;
	const auto n = static_cast<std::uint32_t>(bound);
	const std::uint32_t limit = draws - draws % n;
	std::uint32_t draw = source.draw();
	while (draw >= limit)
		draw = source.draw();
	return static_cast<int>(draw % n);
}

// The outcomes' order, shuffled from the last post down (Fisher and
// Yates): each of the posts! orders is equally likely.
std::vector<int> placed_by(ladder::random_source &source, int posts)
{
	std::vector<int> placement(static_cast<std::size_t>(posts));
	std::iota(placement.begin(), placement.end(), 0);
	for (int post = posts - 1; post > 0; --post)
		std::swap(placement[static_cast<std::size_t>(post)],
		          placement[static_cast<std::size_t>(uniform_below(source, post + 1))]);
	return placement;
}

} // namespace

shaped_ladder draw_shape(std::uint32_t seed, int posts, int rows, placing outcomes)
{
	shaped_ladder drawn;
	drawn.posts = posts;
	drawn.rows.reserve(static_cast<std::size_t>(rows));
	ladder::random_source source(seed);
	int draws = 0;
	for (int row = 0; row < rows; ++row) {
		row_rungs rungs = 0;
		const auto place = [&rungs](int post) { rungs |= row_rungs{1} << static_cast<unsigned>(post); };
		ladder::draw_row(posts, source, place, draws);
		drawn.rows.push_back(rungs);
	}
	if (outcomes == placing::by_seed) {
		drawn.placement = placed_by(source, posts);
	} else {
		drawn.placement.resize(static_cast<std::size_t>(posts));
		std::iota(drawn.placement.begin(), drawn.placement.end(), 0);
	}
	drawn.end_post.resize(static_cast<std::size_t>(posts));
	std::iota(drawn.end_post.begin(), drawn.end_post.end(), 0);
	ladder::follow_paths(drawn.end_post, rows, rung_crossing(drawn.rows), [](int, const auto &) {});
	return drawn;
}

} // namespace play
