// The row table: what one row of the board does, looked up by the parities
// of the next nine draws, and tracing a seed's paths row by row through it.
//
// A draw reduced modulo 100 is odd exactly when the draw is odd, so a seed
// comes down to the parities of its draws, and a row is decided by at most
// its next nine.  The table is made by the library's own rung generation;
// the kernels take it as an argument, so that a test can hand them a broken
// one and watch them report it.
#ifndef LADDER_ODDS_SWEEP_ROWS_HPP
#define LADDER_ODDS_SWEEP_ROWS_HPP

#include "tally.hpp"

#include <ladder/ladder.hpp>

#include <array>
#include <cstdint>

namespace odds {

// The parity of each draw a seed can take, in two overlapping words so that
// any row's nine bits lie within one word: draws 0 to 63 in early (draw 0 in
// bit 0), draws 32 to 95 in late (draw 32 in bit 0).
struct parity_bits {
	std::uint64_t early = 0;
	std::uint64_t late = 0;
};

// What one row does, looked up by its next nine parity bits: for each rung
// the nibble of its left post (0xF << 4 * post) in the low bits, and the
// number of draws the row takes in the top byte.
using row_entry = std::uint64_t;
using row_table = std::array<row_entry, 512>;

inline constexpr int row_draws_shift = 56;

// Runs the library's rung generation for every pattern of nine parity bits
// and keeps its first row.  A row takes one draw per candidate post, and the
// post right of a new rung is no candidate, so it takes nine draws less one
// for each rung whose left post is 0 to 7.
constexpr row_table make_row_table() noexcept
{
	struct bit_source {
		unsigned bits = 0;
		int taken = 0;
		// Later rows see the pattern again; only the first row is kept.
		constexpr std::uint32_t draw() noexcept { return (bits >> (taken++ % 9)) & 1U; }
	};
	row_table table{};
	for (unsigned bits = 0; bits < table.size(); ++bits) {
		ladder::board rungs;
		bit_source source{bits};
		ladder::generate_rungs(rungs, source);
		int draws = ladder::post_count - 1;
		row_entry entry = 0;
		for (int post = 0; post < ladder::post_count; ++post) {
			if (rungs.at(0, post) != ladder::cell_code::rung_right)
				continue;
			entry |= row_entry{0xF} << (4 * post);
			if (post < ladder::post_count - 2)
				--draws;
		}
		table[bits] = entry | static_cast<row_entry>(draws) << row_draws_shift;
	}
	return table;
}

// The rows the ladder draws.
inline constexpr row_table ladder_rows = make_row_table();

// The rungs of a row as a mask of their left posts, looked up by its next
// nine parity bits.
constexpr std::uint32_t row_rungs(const row_table &table, unsigned bits) noexcept
{
	std::uint32_t rungs = 0;
	for (int post = 0; post < ladder::post_count; ++post)
		rungs |= static_cast<std::uint32_t>((table[bits & 511U] >> (4 * post)) & 1U) << post;
	return rungs;
}

// Takes one row of a seed: one table lookup, and every rung swaps the paths
// standing at its two posts.  Rows 0 to 6 start within draw 54 and rows 7
// to 9 after draw 34, so each row's nine bits lie in one word.
constexpr outcome trace_row(const row_table &table, outcome out, const parity_bits &bits, int row) noexcept
{
	const std::uint64_t window = row < 7 ? bits.early >> out.draws : bits.late >> (out.draws - 32);
	const row_entry entry = table[window & 511U];
	const std::uint64_t swapped = ((out.ends >> 4) ^ out.ends) & entry;
	out.ends ^= swapped | (swapped << 4);
	out.draws += static_cast<int>(entry >> row_draws_shift);
	return out;
}

// Traces a seed from its parity bits, row by row.
constexpr outcome trace_parities(const row_table &table, const parity_bits &bits) noexcept
{
	outcome out;
	for (int row = 0; row < ladder::row_count; ++row)
		out = trace_row(table, out, bits, row);
	return out;
}

} // namespace odds

#endif
