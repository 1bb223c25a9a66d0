// The sweep kernels one by one, for the dispatcher in sweep.cpp and the
// tests that hold each of them to the plain loop.
#ifndef LADDER_ODDS_KERNELS_HPP
#define LADDER_ODDS_KERNELS_HPP

#include "sweep.hpp"

#include <array>
#include <bit>
#include <cstdint>

namespace odds::kernels {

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

constexpr halves_tables make_halves_tables() noexcept
{
	halves_tables t;
	for (unsigned a = 0; a < 32; ++a) {
		t.first_rungs[a] = lower_and_upper(row_rungs(a));
		t.first_odd[a] = static_cast<std::uint32_t>(std::popcount(a));
	}
	// Only the first four candidates after post 5 can take a rung.
	for (unsigned b = 0; b < 16; ++b)
		t.last_rungs[b] = lower_and_upper((row_rungs(b) & 0xFU) << 5U);
	return t;
}

// The rungs of the row whose parity bits are bits, by the two tables.
constexpr std::uint32_t rungs_by_halves(unsigned bits) noexcept
{
	constexpr halves_tables t = make_halves_tables();
	const std::uint32_t last = t.last_rungs[(bits >> 5U) & 15U] << t.first_odd[bits & 31U];
	return (t.first_rungs[bits & 31U] | last) & lower_and_upper(0x1FF);
}

// The draws such a row takes: nine less its rungs left of post 8.
constexpr int draws_by_halves(unsigned bits) noexcept
{
	return 9 - std::popcount(rungs_by_halves(bits) & 0xFFU);
}

// Traces seeds one at a time through the row table, four side by side.
tally sweep_portable(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;

// The same, built for AVX2, which vectorises the parity additions.
tally sweep_avx2(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;

// Sixteen seeds to a register; needs AVX-512 F, BW, DQ, VL, VBMI, VBMI2,
// VPOPCNTDQ and GFNI.
tally sweep_avx512(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;
bool avx512_runs_here() noexcept;

// The generator's own cycle.  Modulo 2^33 a draw steps the state y to
// 20021 * y + 1 (the high half of the multiplier, 346, is even and drops
// out), a generator of full period 2^33.  A seed's seeded low half is a
// state below 2^32, and each such state is one seed's, so one walk round
// the cycle meets every seed once; the parities of a seed's draws are bit
// 32 of the ninety states after its own.
inline constexpr std::uint64_t cycle_length = std::uint64_t{1} << 33;

// y -> multiply * y + add, modulo 2^33.
struct affine_step {
	std::uint64_t multiply = 1;
	std::uint64_t add = 0;

	[[nodiscard]] constexpr std::uint64_t apply(std::uint64_t y) const noexcept
	{
		return (multiply * y + add) & (cycle_length - 1);
	}
	// This step after the other.
	[[nodiscard]] constexpr affine_step after(const affine_step &other) const noexcept
	{
		return {multiply * other.multiply, multiply * other.add + add};
	}
};

inline constexpr affine_step one_draw = {ladder::random_source::multiplier & (cycle_length - 1), 1};

constexpr std::uint64_t cycle_step(std::uint64_t y) noexcept
{
	return one_draw.apply(y);
}

// n steps at once, by squaring.
constexpr affine_step cycle_jump(std::uint64_t n) noexcept
{
	affine_step result;
	for (affine_step power = one_draw; n != 0; n >>= 1U, power = power.after(power))
		if ((n & 1U) != 0)
			result = power.after(result);
	return result;
}

// The seed whose seeded low half is the state y, below 2^32.
constexpr std::uint32_t seed_of_state(std::uint64_t y) noexcept
{
	// The inverse of the odd seed multiplier modulo 2^32, by Newton's
	// iteration, which doubles the correct bits each time.
	std::uint32_t inverse = ladder::random_source::seed_multiplier;
	for (int i = 0; i < 5; ++i)
		inverse *= 2U - ladder::random_source::seed_multiplier * inverse;
	return (static_cast<std::uint32_t>(y) - 1U) * inverse;
}

// Sweeps the seeds met on the cycle from the state after `from` steps from
// state 0, for `length` states: the full sweep, in pieces.  The AVX-512
// kernel; a piece that fails its sums is swept one by one.
tally sweep_avx512_cycle(std::uint64_t from, std::uint64_t length, std::atomic<std::uint64_t> *done) noexcept;
tally sweep_cycle_one_by_one(std::uint64_t from, std::uint64_t length) noexcept;

} // namespace odds::kernels

#endif
