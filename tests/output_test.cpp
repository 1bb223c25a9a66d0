#include "output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

TEST(output, seed_from_clock_keeps_the_low_32_bits)
{
	struct clock_case {
		std::time_t seconds;
		std::uint32_t seed;
	};
	const clock_case cases[] = {
	        {0, 0},
	        {1765000000, 1765000000},
	        // A failing clock reports -1.
	        {static_cast<std::time_t>(-1), 0xFFFF'FFFFU},
	        {static_cast<std::time_t>(0xFFFF'FFFFLL), 0xFFFF'FFFFU},
	};
	for (const clock_case &c : cases)
		EXPECT_EQ(console::seed_from_clock(c.seconds), c.seed) << c.seconds;
	if constexpr (sizeof(std::time_t) > 4) {
		// Past 2106 the seconds no longer fit and wrap around.
		EXPECT_EQ(console::seed_from_clock(static_cast<std::time_t>(0x1'0000'0005LL)), 5U);
	}
}

} // namespace
