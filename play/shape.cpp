#include "shape.hpp"

#include <ladder/ladder.hpp>

#include <cstddef>
#include <numeric>

namespace play {

shaped_ladder draw_shape(std::uint32_t seed, int posts, int rows)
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
	drawn.end_post.resize(static_cast<std::size_t>(posts));
	std::iota(drawn.end_post.begin(), drawn.end_post.end(), 0);
	ladder::follow_paths(drawn.end_post, rows, rung_crossing(drawn.rows), [](int, const auto &) {});
	return drawn;
}

} // namespace play
