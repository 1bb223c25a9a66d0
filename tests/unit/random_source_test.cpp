/*
 * Checks ladder::random_source. Seeding puts the seed times 22695477 plus 1 in the low half of the
 * state and zeroes the high half. For four seeds, the first five draws must match fixed values,
 * and seed() must start the sequence again. Across many draws, exactly the low 31 bits must ever
 * appear.
 */
#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(random_source, seeding_sets_low_half_and_clears_high_half)
{
	const ladder::random_source zero(0);
	// Seed 0 gives 0 * 22695477 + 1 = 1.
	EXPECT_EQ(zero.low_half(), 1U);
	EXPECT_EQ(zero.high_half(), 0U);

	// 0xFFFFFFFF * 22695477 + 1 wraps modulo 2^32.
	const ladder::random_source top(0xFFFF'FFFFU);
	EXPECT_EQ(top.low_half(), 4272271820U);
	EXPECT_EQ(top.high_half(), 0U);
}

// The expected draws were computed outside this code base with unbounded
// integers: state = state * (346 * 2^32 + 20021) + 1 mod 2^64.
struct draw_case {
	std::uint32_t seed;
	std::array<std::uint32_t, 5> draws;
};

// For seed 0 the state starts at 1, and 1 * (346 * 2^32 + 20021) + 1 has 346 as its high half,
// which is the first expected draw.
constexpr std::array draw_cases = {
        draw_case{0, {346, 13854878, 1621890440, 816282396, 1778554774}},
        draw_case{1, {1410184549, 672584604, 1915668986, 576821944, 167078712}},
        draw_case{0xFFFF'FFFFU, {737319811, 1903449241, 1408188579, 100768176, 741577241}},
        draw_case{1765000000, {780628630, 1129092763, 801125726, 401409348, 1248417747}},
};

TEST(random_source, first_draws_match_reference_values)
{
	for (const draw_case &c : draw_cases) {
		ladder::random_source source(c.seed);
		for (std::size_t i = 0; i < c.draws.size(); ++i)
			EXPECT_EQ(source.draw(), c.draws[i]) << "seed " << c.seed << ", draw " << i;
	}
}

TEST(random_source, reseeding_restarts_the_sequence)
{
	ladder::random_source source(7);
	const std::uint32_t first = source.draw();
	source.draw();
	// Reseeding with the same value must replay the draws from the start, whatever was drawn
	// since.
	source.seed(7);
	EXPECT_EQ(source.draw(), first);
}

TEST(random_source, draws_never_set_the_top_bit)
{
	ladder::random_source source(0xDEAD'BEEFU);
	std::uint32_t seen = 0;
	for (int i = 0; i < 100000; ++i)
		seen |= source.draw();
	// An OR of exactly 0x7FFFFFFF means bit 31 never appeared and each lower bit appeared at least
	// once.
	EXPECT_EQ(seen, 0x7FFF'FFFFU);
}

} // namespace
