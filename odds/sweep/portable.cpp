#include "portable.hpp"

#include "cycle.hpp"
#include "row_kernel.hpp"

namespace odds {

// A nibble past J can come only from a seed that broke the invariants,
// which the tally reports instead.
void fold_pairs(tally &t, const pair_counts &pairs) noexcept
{
	constexpr std::size_t posts = ladder::post_count;
	for (std::size_t k = 0; k < pairs.size(); ++k) {
		for (std::size_t pair = 0; pair < 256; ++pair) {
			const std::size_t left = pair & 0xFU;
			const std::size_t right = pair >> 4U;
			if (pairs[k][pair] == 0 || left >= posts || right >= posts)
				continue;
			t.counts[left][2 * k] += pairs[k][pair];
			t.counts[right][2 * k + 1] += pairs[k][pair];
		}
	}
}

tally sweep_portable(std::uint32_t first, std::uint64_t count, const row_table &table,
                     std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_by_rows(first, count, table, done);
}

tally sweep_cycle_one_by_one(std::uint64_t from, std::uint64_t length, const row_table &table) noexcept
{
	tally t;
	for_each_seed_on_cycle(from, length,
	                       [&](std::uint32_t seed) { t.merge(sweep_portable(seed, 1, table, nullptr)); });
	return t;
}

} // namespace odds
