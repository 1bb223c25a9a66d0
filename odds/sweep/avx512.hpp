// The AVX-512 kernel: sixteen seeds to a register, and a walk round the
// generator's cycle for the full sweep.  Also the scalar model of how it
// decodes a row, which the tests hold to the row table.
#ifndef LADDER_ODDS_SWEEP_AVX512_HPP
#define LADDER_ODDS_SWEEP_AVX512_HPP

#include "rows.hpp"
#include "tally.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>

namespace odds {

// A row decoded from its nine parity bits in two halves, as the AVX-512
// kernel does it with two small tables.  A row always takes its first five
// draws: they leave the next candidate at post 5 plus the odd ones among
// them.  The last four draws then give rungs only at the candidates left
// before post 9.  Masks of rungs hold each rung's left post, once in bits 0
// to 8 and again in bits 16 to 24, since the kernel keeps two bit planes to
// a lane.
constexpr std::uint32_t lower_and_upper(std::uint32_t bits) noexcept
{
	return bits | bits << 16U;
}

struct halves_tables {
	std::array<std::uint32_t, 32> first_rungs{}; // the rungs of the first five draws
	std::array<std::uint32_t, 32> first_odd{};   // how many of them were odd
	std::array<std::uint32_t, 16> last_rungs{};  // the rungs of the last four, from post 5
};

constexpr halves_tables make_halves_tables(const row_table &table) noexcept
{
	halves_tables t;
	for (unsigned a = 0; a < 32; ++a) {
		t.first_rungs[a] = lower_and_upper(row_rungs(table, a));
		t.first_odd[a] = static_cast<std::uint32_t>(std::popcount(a));
	}
	// Only the first four candidates after post 5 can take a rung.
	for (unsigned b = 0; b < 16; ++b)
		t.last_rungs[b] = lower_and_upper((row_rungs(table, b) & 0xFU) << 5U);
	return t;
}

// The rungs of the row whose parity bits are bits, by the two tables.  The
// masks are the kernel's: its permutes read only the low five and four bits
// of their indices.
constexpr std::uint32_t rungs_by_halves(const halves_tables &t, unsigned bits) noexcept
{
	const std::uint32_t last = t.last_rungs[(bits >> 5U) & 15U] << t.first_odd[bits & 31U];
	return (t.first_rungs[bits & 31U] | last) & lower_and_upper(0x1FF);
}

// The draws such a row takes: nine less its rungs left of post 8.
constexpr int draws_by_halves(const halves_tables &t, unsigned bits) noexcept
{
	return 9 - std::popcount(rungs_by_halves(t, bits) & 0xFFU);
}

tally sweep_avx512(std::uint32_t first, std::uint64_t count, const row_table &table,
                   std::atomic<std::uint64_t> *done) noexcept;

// Sweeps the seeds met on the cycle from the state `from` steps after state
// 0, for `length` states: the full sweep, in pieces.
tally sweep_avx512_cycle(std::uint64_t from, std::uint64_t length, const row_table &table,
                         std::atomic<std::uint64_t> *done) noexcept;

} // namespace odds

#endif
