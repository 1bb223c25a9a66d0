// The generator's own cycle.  Modulo 2^33 a draw steps the state y to
// 20021 * y + 1 (the high half of the multiplier, 346, is even and drops
// out), a generator of full period 2^33.  A seed's seeded low half is a
// state below 2^32, and each such state is one seed's, so one walk round
// the cycle meets every seed once; the parities of a seed's draws are bit
// 32 of the ninety states after its own.
#ifndef LADDER_ODDS_SWEEP_CYCLE_HPP
#define LADDER_ODDS_SWEEP_CYCLE_HPP

#include <ladder/ladder.hpp>

#include <cstdint>

namespace odds {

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

// Whether the state y is a seed's seeded low half: whether it is below 2^32.
constexpr bool is_seeded_state(std::uint64_t y) noexcept
{
	return y < (std::uint64_t{1} << 32);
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

// Calls f with each seed met on the cycle from the state `from` steps after
// state 0, for `length` states, in the order met.
template <typename Function>
constexpr void for_each_seed_on_cycle(std::uint64_t from, std::uint64_t length, Function f)
{
	std::uint64_t state = cycle_jump(from).apply(0);
	for (std::uint64_t i = 0; i < length; ++i, state = cycle_step(state))
		if (is_seeded_state(state))
			f(seed_of_state(state));
}

} // namespace odds

#endif
