/*
 * Reads the ends of the draw histogram, keeps the lowest failing seed across merges, and checks
 * that a tally's sums fit together.
 */
#include "tally.hpp"

namespace odds {

// Both ends return 0 when no seed was counted.
int tally::fewest_draws() const noexcept
{
	for (std::size_t n = 0; n < seeds_by_draws.size(); ++n)
		if (seeds_by_draws[n] != 0)
			return static_cast<int>(n);
	return 0;
}

int tally::most_draws() const noexcept
{
	for (std::size_t n = seeds_by_draws.size(); n-- > 0;)
		if (seeds_by_draws[n] != 0)
			return static_cast<int>(n);
	return 0;
}

void tally::note_failure(std::uint32_t seed, const outcome &o) noexcept
{
	// A seed equal to or above the one already recorded is ignored, so in whatever order failures
	// arrive, the lowest seed and its outcome stay.
	if (failed && failed_seed <= seed)
		return;
	failed = true;
	failed_seed = seed;
	failed_outcome = o;
}

void tally::merge(const tally &other) noexcept
{
	for (std::size_t s = 0; s < counts.size(); ++s)
		for (std::size_t e = 0; e < counts[s].size(); ++e)
			counts[s][e] += other.counts[s][e];
	for (std::size_t n = 0; n < seeds_by_draws.size(); ++n)
		seeds_by_draws[n] += other.seeds_by_draws[n];
	seeds += other.seeds;
	// Parts are merged in any order, and round the cycle seeds come in no
	// order at all.
	if (other.failed)
		note_failure(other.failed_seed, other.failed_outcome);
}

bool sums_agree(const tally &t) noexcept
{
	for (std::size_t a = 0; a < t.counts.size(); ++a) {
		std::uint64_t row = 0;
		std::uint64_t column = 0;
		for (std::size_t b = 0; b < t.counts.size(); ++b) {
			row += t.counts[a][b];
			column += t.counts[b][a];
		}
		// Each seed adds one to exactly one cell of every start row and every end column, so each
		// row and each column must sum to seeds.
		if (row != t.seeds || column != t.seeds)
			return false;
	}
	std::uint64_t drawn = 0;
	for (std::size_t n = min_draws; n <= max_draws; ++n)
		drawn += t.seeds_by_draws[n];
	return drawn == t.seeds;
}

} // namespace odds
