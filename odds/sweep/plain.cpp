/*
 * Sums seeds board by board through the library; the cycle form runs a one-seed sweep for each
 * seed met on the cycle and merges the results.
 */
#include "plain.hpp"

#include "cycle.hpp"

#include <ladder/ladder.hpp>

namespace odds {

tally sweep_plainly(std::uint32_t first, std::uint64_t count) noexcept
{
	tally t;
	std::uint32_t seed = first;
	for (std::uint64_t i = 0; i < count; ++i, ++seed) {
		const ladder::lottery drawn = ladder::draw_lottery(seed);
		for (int q = 0; q < ladder::post_count; ++q) {
			// A bottom label 'C' under post q counts as the path from post 2 ending under post q.
			const int start = drawn.bottom_labels[static_cast<std::size_t>(q)] - 'A';
			++t.counts[static_cast<std::size_t>(start)][static_cast<std::size_t>(q)];
		}
		++t.seeds_by_draws[static_cast<std::size_t>(drawn.draws)];
		++t.seeds;
	}
	return t;
}

tally sweep_cycle_plainly(std::uint64_t from, std::uint64_t length) noexcept
{
	tally t;
	for_each_seed_on_cycle(from, length, [&t](std::uint32_t seed) { t.merge(sweep_plainly(seed, 1)); });
	return t;
}

} // namespace odds
