// The kernel that traces seeds one at a time through the row table, as an
// inline function, so that each build of it (portable, AVX2, and the one the
// benchmarks keep for comparison) is compiled for its own instruction set.
#ifndef LADDER_ODDS_SWEEP_ROW_KERNEL_HPP
#define LADDER_ODDS_SWEEP_ROW_KERNEL_HPP

#include "parity_stream.hpp"
#include "rows.hpp"
#include "tally.hpp"

#include <ladder/ladder.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace odds {

// Byte k of a seed's ends holds the start posts of the paths ending under
// posts 2k and 2k + 1, so the hot loop counts five bytes instead of ten
// nibbles.
using pair_counts = std::array<std::array<std::uint64_t, 256>, ladder::post_count / 2>;

// Spreads the pair counts over the table.
void fold_pairs(tally &t, const pair_counts &pairs) noexcept;

// Sweeps count seeds from first, four seeds traced side by side.
[[gnu::always_inline]] inline tally sweep_by_rows(std::uint32_t first, std::uint64_t count, const row_table &table,
                                                  std::atomic<std::uint64_t> *done) noexcept
{
	// Seeds are traced in groups, row by row across the group, so that
	// the lookups of one seed overlap with the others'.
	constexpr std::size_t group = 4;

	tally t;
	pair_counts pairs{};
	parity_stream stream(first);
	std::uint32_t seed = first;
	const auto take = [&](const outcome &o) {
		for (std::size_t k = 0; k < pairs.size(); ++k)
			++pairs[k][(o.ends >> (8 * k)) & 0xFFU];
		// A broken outcome may count draws past the histogram.
		if (!keeps_invariants(o)) [[unlikely]]
			t.note_failure(seed, o);
		else
			++t.seeds_by_draws[static_cast<std::size_t>(o.draws)];
		++seed;
	};

	for (std::uint64_t left = count; left > 0;) {
		const std::uint64_t n = std::min(left, block_length);
		std::uint64_t i = 0;
		for (; i + group <= n; i += group) {
			std::array<parity_bits, group> bits;
			for (parity_bits &b : bits)
				b = stream.next();
			std::array<outcome, group> o;
			for (int row = 0; row < ladder::row_count; ++row)
				for (std::size_t k = 0; k < group; ++k)
					o[k] = trace_row(table, o[k], bits[k], row);
			for (const outcome &each : o)
				take(each);
		}
		for (; i < n; ++i)
			take(trace_parities(table, stream.next()));
		left -= n;
		t.seeds += n;
		if (done != nullptr)
			done->fetch_add(n, std::memory_order_relaxed);
	}
	fold_pairs(t, pairs);
	return t;
}

} // namespace odds

#endif
