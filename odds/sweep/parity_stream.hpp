// The parities of consecutive seeds' draws, each seed's from the one before
// by one addition per draw instead of ninety steps of the generator.
#ifndef LADDER_ODDS_SWEEP_PARITY_STREAM_HPP
#define LADDER_ODDS_SWEEP_PARITY_STREAM_HPP

#include "rows.hpp"
#include "tally.hpp"

#include <ladder/ladder.hpp>

#include <array>
#include <cstdint>

namespace odds {

// Walks consecutive seeds and hands out the parity bits of each one.  A
// draw's lowest bit is bit 32 of the generator's state, which depends only
// on the state's low 33 bits, and from one seed to the next the state after
// j draws moves by a fixed amount.
class parity_stream {
public:
	explicit parity_stream(std::uint32_t first_seed) noexcept;

	// The parity bits of the current seed; then moves on to the next seed.
	parity_bits next() noexcept
	{
		std::uint64_t early = 0;
		std::uint64_t late = 0;
		for (std::size_t j = 0; j < 64; ++j)
			early |= (states_[j] >> 63) << j;
		for (std::size_t j = 64; j < max_draws; ++j)
			late |= (states_[j] >> 63) << (j - 32);
		late |= early >> 32;
		for (std::size_t j = 0; j < max_draws; ++j)
			states_[j] += steps_[j];

		// When the seeded low half wraps past 2^32, the true step is
		// 2^32 less; modulo 2^33 that is 2^32 more (the multiplier of
		// every state is odd), which flips each shifted state's top bit.
		const std::uint32_t seeded = seeded_low_half_;
		seeded_low_half_ += ladder::random_source::seed_multiplier;
		if (seeded_low_half_ < seeded)
			for (std::uint64_t &state : states_)
				state ^= std::uint64_t{1} << 63;
		return {early, late};
	}

private:
	// The state after j + 1 draws, low 33 bits only, shifted up so that
	// bit 32 (the draw's parity) is the top bit and additions wrap modulo
	// 2^33 by themselves.
	std::array<std::uint64_t, max_draws> states_{};
	std::array<std::uint64_t, max_draws> steps_{};
	std::uint32_t seeded_low_half_ = 0;
};

} // namespace odds

#endif
