#include "parity_stream.hpp"

namespace odds {

parity_stream::parity_stream(std::uint32_t first_seed) noexcept
{
	ladder::random_source source(first_seed);
	seeded_low_half_ = source.low_half();
	// The state after j + 1 draws is a * x + c modulo 2^64 for the seeded
	// state x, so moving x up by the seed multiplier moves it up by a times
	// that.
	std::uint64_t a = 1;
	for (std::size_t j = 0; j < max_draws; ++j) {
		source.draw();
		a *= ladder::random_source::multiplier;
		states_[j] = std::uint64_t{source.low_half()} << 31 | std::uint64_t{source.high_half() & 1U} << 63;
		steps_[j] = (a * ladder::random_source::seed_multiplier) << 31;
	}
}

} // namespace odds
