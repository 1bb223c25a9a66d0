// The sweep kernels, each held to the plain board-by-board loop.
#include "kernels.hpp"
#include "sweep.hpp"

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The AVX-512 kernel decodes a row in two halves; on every pattern a row
// can draw, that gives the rungs and draw count of the library's own
// generation, as the row table holds them.
TEST(kernels, row_decoded_in_halves_is_the_whole_row)
{
	for (unsigned bits = 0; bits < 512; ++bits) {
		const std::uint32_t rungs = odds::row_rungs(bits);
		ASSERT_EQ(odds::kernels::rungs_by_halves(bits), odds::kernels::lower_and_upper(rungs)) << bits;
		ASSERT_EQ(odds::kernels::draws_by_halves(bits),
		          static_cast<int>(odds::rows[bits] >> odds::row_draws_shift))
		        << bits;
	}
}

// The seed at which the seeded low half wraps past 2^32 for the k-th time.
std::uint32_t wrap_seed(std::uint32_t k)
{
	const std::uint64_t step = ladder::random_source::seed_multiplier;
	return static_cast<std::uint32_t>(((std::uint64_t{k} << 32) + step - 1) / step);
}

struct range_case {
	const char *name;
	std::uint64_t first;
	std::uint64_t count;
};

const range_case ranges[] = {
        {"from 0", 0, 10'000},
        {"from 1, an odd count", 1, 4'097},
        {"a count below one chunk", 100, 31},
        {"one seed", 42, 1},
        {"the block ending at 0xFFFFFFFF", 0xFFFF'FFFFU - 6'000 + 1, 6'000},
        {"around 0x7FFFFFF0", 0x7FFF'FFF0U - 3'000, 6'000},
        {"across low-half wraps", wrap_seed(5) - 150, 700},
        {"across a wrap on an odd seed", wrap_seed(7) - 3, 64},
        {"across a block of 65536 seeds", 3'000'000'000U, 70'000},
};

class every_kernel : public testing::TestWithParam<odds::kernel> {};

TEST_P(every_kernel, equals_the_plain_loop)
{
	const odds::kernel k = GetParam();
	if (!odds::runs_here(k))
		GTEST_SKIP() << "this processor cannot run the " << odds::kernel_name(k) << " kernel";
	for (const range_case &r : ranges) {
		SCOPED_TRACE(r.name);
		const auto first = static_cast<std::uint32_t>(r.first);
		const odds::tally plain = odds::sweep_plainly(first, r.count);
		std::atomic<std::uint64_t> done{0};
		const odds::tally fast = odds::sweep_range(k, first, r.count, &done);
		EXPECT_EQ(fast.seeds, r.count);
		EXPECT_EQ(done.load(), r.count);
		EXPECT_EQ(fast.counts, plain.counts);
		EXPECT_EQ(fast.seeds_by_draws, plain.seeds_by_draws);
		EXPECT_FALSE(fast.failed);
		EXPECT_TRUE(odds::sums_agree(fast));
	}
}

INSTANTIATE_TEST_SUITE_P(kernels, every_kernel,
                         testing::Values(odds::kernel::portable, odds::kernel::avx2, odds::kernel::avx512),
                         [](const testing::TestParamInfo<odds::kernel> &p) {
	                         return std::string(odds::kernel_name(p.param));
                         });

// The full sweep walks the generator's cycle modulo 2^33.
TEST(kernels, cycle_steps_and_seeds)
{
	std::uint64_t state = 12345;
	for (std::uint64_t n = 0; n < 1000; ++n, state = odds::kernels::cycle_step(state))
		ASSERT_EQ(odds::kernels::cycle_jump(n).apply(12345), state) << n;
	EXPECT_EQ(odds::kernels::cycle_jump(odds::kernels::cycle_length).apply(777), 777U) << "the period is 2^33";
	EXPECT_NE(odds::kernels::cycle_jump(odds::kernels::cycle_length / 2).apply(777), 777U)
	        << "and no shorter power of two";
	for (const std::uint32_t seed : {0U, 1U, 189U, 0x8000'0000U, 0xFFFF'FFFFU}) {
		ladder::random_source source(seed);
		EXPECT_EQ(odds::kernels::seed_of_state(source.low_half()), seed);
		// The state after each draw is the next one round the cycle.
		const std::uint64_t seeded = source.low_half();
		source.draw();
		EXPECT_EQ(odds::kernels::cycle_step(seeded),
		          (std::uint64_t{source.high_half() & 1U} << 32U) | source.low_half());
	}
}

// The seeds met on a piece of the cycle, swept the plain way, seed by seed.
odds::tally plain_cycle_piece(std::uint64_t from, std::uint64_t length)
{
	odds::tally t;
	std::uint64_t state = odds::kernels::cycle_jump(from).apply(0);
	for (std::uint64_t i = 0; i < length; ++i, state = odds::kernels::cycle_step(state))
		if (state < (std::uint64_t{1} << 32))
			t.merge(odds::sweep_plainly(odds::kernels::seed_of_state(state), 1));
	return t;
}

TEST(kernels, cycle_pieces_equal_the_plain_loop_over_their_seeds)
{
	if (!odds::runs_here(odds::kernel::avx512))
		GTEST_SKIP() << "the cycle walk is the AVX-512 kernel's";
	const range_case pieces[] = {
	        {"from state 0", 0, 40'000},
	        {"an odd start and length", 12'345, 20'003},
	        {"the end of the cycle", odds::kernels::cycle_length - 30'000, 30'000},
	        {"across a block of 65536 states", 100, 70'000},
	        {"a few states", 5, 7},
	};
	for (const range_case &p : pieces) {
		SCOPED_TRACE(p.name);
		const odds::tally plain = plain_cycle_piece(p.first, p.count);
		std::atomic<std::uint64_t> done{0};
		const odds::tally fast = odds::kernels::sweep_avx512_cycle(p.first, p.count, &done);
		EXPECT_EQ(fast.seeds, plain.seeds);
		EXPECT_EQ(done.load(), plain.seeds);
		EXPECT_EQ(fast.counts, plain.counts);
		EXPECT_EQ(fast.seeds_by_draws, plain.seeds_by_draws);
		EXPECT_FALSE(fast.failed);
		EXPECT_EQ(odds::kernels::sweep_cycle_one_by_one(p.first, p.count).counts, plain.counts);
	}
}

TEST(kernels, the_fastest_runs_here)
{
	EXPECT_TRUE(odds::runs_here(odds::fastest_kernel()));
	EXPECT_TRUE(odds::runs_here(odds::kernel::portable));
}

TEST(kernels, sums_agree_only_when_every_sum_holds)
{
	odds::tally t = odds::sweep_plainly(0, 1000);
	EXPECT_TRUE(odds::sums_agree(t));
	struct broken_case {
		const char *name;
		void (*breaks)(odds::tally &);
	};
	const broken_case cases[] = {
	        // A seed whose labels repeat B and lack A: the columns still hold.
	        {"a start post's row",
	         [](odds::tally &b) {
		         --b.counts[0][0];
		         ++b.counts[1][0];
	         }},
	        // Two paths from the same post: the rows still hold.
	        {"an end post's column",
	         [](odds::tally &b) {
		         --b.counts[2][3];
		         ++b.counts[2][4];
	         }},
	        {"a draw count below 50",
	         [](odds::tally &b) {
		         --b.seeds_by_draws[60];
		         ++b.seeds_by_draws[49];
	         }},
	};
	for (const broken_case &c : cases) {
		odds::tally broken = t;
		c.breaks(broken);
		EXPECT_FALSE(odds::sums_agree(broken)) << c.name;
	}
}

} // namespace
