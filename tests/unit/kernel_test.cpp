// The sweep kernels, each held to the plain board-by-board loop, and each
// made to report the lowest seed of a broken row table.
#include "broken_rows.hpp"

#include <odds/sweep/avx512.hpp>
#include <odds/sweep/cycle.hpp>
#include <odds/sweep/kernels.hpp>
#include <odds/sweep/plain.hpp>
#include <odds/sweep/processor.hpp>
#include <odds/sweep/sweep.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The AVX-512 kernel decodes a row in two halves; on every pattern a row
// can draw, that gives the rungs and draw count of the library's own
// generation, as the row table holds them.
TEST(kernels, row_decoded_in_halves_is_the_whole_row)
{
	constexpr odds::halves_tables halves = odds::make_halves_tables(odds::ladder_rows);
	for (unsigned bits = 0; bits < 512; ++bits) {
		const std::uint32_t rungs = odds::row_rungs(odds::ladder_rows, bits);
		ASSERT_EQ(odds::rungs_by_halves(halves, bits), odds::lower_and_upper(rungs)) << bits;
		ASSERT_EQ(odds::draws_by_halves(halves, bits),
		          static_cast<int>(odds::ladder_rows[bits] >> odds::row_draws_shift))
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
        {"across a block", 3'000'000'000U, odds::block_length + 4'464},
};

const range_case cycle_pieces[] = {
        {"from state 0", 0, 40'000},
        {"an odd start and length", 12'345, 20'003},
        {"the end of the cycle", odds::cycle_length - 30'000, 30'000},
        {"across a block", 100, odds::block_length + 4'464},
        {"a few states", 5, 7},
};

constexpr odds::row_table broken = testing_rows::broken_rows();

// Whether the seed's board, drawn by the library, has a row of five rungs,
// which the broken table gets wrong.
bool has_full_row(std::uint32_t seed)
{
	const ladder::lottery drawn = ladder::draw_lottery(seed);
	for (int row = 0; row < ladder::row_count; ++row) {
		int rungs = 0;
		for (int post = 0; post < ladder::post_count; ++post)
			rungs += drawn.rungs.at(row, post) == ladder::cell_code::rung_right ? 1 : 0;
		if (rungs == 5)
			return true;
	}
	return false;
}

std::optional<std::uint32_t> lowest_failing_seed(std::uint32_t first, std::uint64_t count)
{
	std::optional<std::uint32_t> lowest;
	for (std::uint64_t i = 0; i < count; ++i) {
		const auto seed = static_cast<std::uint32_t>(first + i);
		if (has_full_row(seed) && (!lowest || seed < *lowest))
			lowest = seed;
	}
	return lowest;
}

std::optional<std::uint32_t> lowest_failing_seed_on_cycle(std::uint64_t from, std::uint64_t length)
{
	std::optional<std::uint32_t> lowest;
	odds::for_each_seed_on_cycle(from, length, [&lowest](std::uint32_t seed) {
		if (has_full_row(seed) && (!lowest || seed < *lowest))
			lowest = seed;
	});
	return lowest;
}

} // namespace

namespace odds {

// Names the kernel in test reports, instead of its bytes.
void PrintTo(const kernel &k, std::ostream *out)
{
	*out << k.name;
}

} // namespace odds

namespace {

class every_kernel : public testing::TestWithParam<odds::kernel> {
protected:
	void SetUp() override
	{
		if (!odds::runs_here(GetParam()))
			GTEST_SKIP() << "this processor cannot run the " << GetParam().name << " kernel";
	}
};

TEST_P(every_kernel, equals_the_plain_loop)
{
	for (const range_case &r : ranges) {
		SCOPED_TRACE(r.name);
		const auto first = static_cast<std::uint32_t>(r.first);
		const odds::tally plain = odds::sweep_plainly(first, r.count);
		std::atomic<std::uint64_t> done{0};
		const odds::tally fast = GetParam().sweep_range(first, r.count, odds::ladder_rows, &done);
		EXPECT_EQ(fast.seeds, r.count);
		EXPECT_EQ(done.load(), r.count);
		EXPECT_EQ(fast.counts, plain.counts);
		EXPECT_EQ(fast.seeds_by_draws, plain.seeds_by_draws);
		EXPECT_FALSE(fast.failed);
		EXPECT_TRUE(odds::sums_agree(fast));
	}
}

// With the broken table every kernel, however it traces, names the lowest
// seed that meets a broken row; a kernel that checks whole blocks falls
// back to sweeping the block seed by seed to find it.
TEST_P(every_kernel, reports_the_lowest_failing_seed)
{
	for (const range_case &r : ranges) {
		SCOPED_TRACE(r.name);
		const auto first = static_cast<std::uint32_t>(r.first);
		const std::optional<std::uint32_t> expected = lowest_failing_seed(first, r.count);
		const odds::tally t = GetParam().sweep_range(first, r.count, broken, nullptr);
		EXPECT_EQ(t.seeds, r.count);
		ASSERT_EQ(t.failed, expected.has_value());
		if (expected) {
			EXPECT_EQ(t.failed_seed, *expected);
		}
	}
}

// Threads merge their parts in any order; the lowest failing seed wins.
TEST_P(every_kernel, threads_keep_the_lowest_failing_seed)
{
	constexpr std::uint32_t first = 2'000'000'000U;
	constexpr std::uint64_t count = 200'000;
	const odds::sweep_result run = odds::sweep(first, count, 8, nullptr, GetParam(), broken);
	ASSERT_EQ(run.workers, 8U);
	EXPECT_EQ(run.total.seeds, count);
	ASSERT_TRUE(run.total.failed);
	EXPECT_EQ(run.total.failed_seed, lowest_failing_seed(first, count).value());
}

INSTANTIATE_TEST_SUITE_P(kernels, every_kernel, testing::ValuesIn(odds::all_kernels()),
                         [](const testing::TestParamInfo<odds::kernel> &p) { return std::string(p.param.name); });

// The kernels that walk the generator's cycle for the full sweep.
std::vector<odds::kernel> cycle_walks()
{
	std::vector<odds::kernel> walks;
	for (const odds::kernel &k : odds::all_kernels())
		if (k.sweep_cycle != nullptr)
			walks.push_back(k);
	return walks;
}

class every_cycle_walk : public every_kernel {};

TEST_P(every_cycle_walk, pieces_equal_the_plain_loop_over_their_seeds)
{
	for (const range_case &p : cycle_pieces) {
		SCOPED_TRACE(p.name);
		const odds::tally plain = odds::sweep_cycle_plainly(p.first, p.count);
		std::atomic<std::uint64_t> done{0};
		const odds::tally fast = GetParam().sweep_cycle(p.first, p.count, odds::ladder_rows, &done);
		EXPECT_EQ(fast.seeds, plain.seeds);
		EXPECT_EQ(done.load(), plain.seeds);
		EXPECT_EQ(fast.counts, plain.counts);
		EXPECT_EQ(fast.seeds_by_draws, plain.seeds_by_draws);
		EXPECT_FALSE(fast.failed);
	}
}

TEST_P(every_cycle_walk, reports_the_lowest_failing_seed)
{
	// Every block of these pieces fails and is swept again seed by seed,
	// so they are kept short: across a block, and at both ends.
	const range_case failing_pieces[] = {
	        {"across a block", odds::block_length - 3'000, 6'000},
	        {"from state 0", 0, 5'000},
	        {"the end of the cycle", odds::cycle_length - 3'000, 3'000},
	        {"a few states", 5, 7},
	};
	for (const range_case &p : failing_pieces) {
		SCOPED_TRACE(p.name);
		const std::optional<std::uint32_t> expected = lowest_failing_seed_on_cycle(p.first, p.count);
		const odds::tally t = GetParam().sweep_cycle(p.first, p.count, broken, nullptr);
		ASSERT_EQ(t.failed, expected.has_value());
		if (expected) {
			EXPECT_EQ(t.failed_seed, *expected);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(kernels, every_cycle_walk, testing::ValuesIn(cycle_walks()),
                         [](const testing::TestParamInfo<odds::kernel> &p) { return std::string(p.param.name); });

TEST(kernels, table_names_each_kernel_once_with_features_the_check_knows)
{
	ASSERT_FALSE(odds::all_kernels().empty());
	EXPECT_TRUE(odds::all_kernels().front().needs.empty()) << "the first kernel runs anywhere";
	for (const odds::kernel &k : odds::all_kernels()) {
		EXPECT_EQ(odds::find_kernel(k.name), &k);
		EXPECT_NE(k.sweep_range, nullptr) << k.name;
		for (std::string_view needs = k.needs; !needs.empty();) {
			const std::size_t comma = needs.find(',');
			EXPECT_TRUE(odds::processor_feature_known(needs.substr(0, comma)))
			        << k.name << " needs " << needs.substr(0, comma);
			needs.remove_prefix(comma == std::string_view::npos ? needs.size() : comma + 1);
		}
	}
	EXPECT_TRUE(odds::runs_here(odds::fastest_kernel()));
	EXPECT_EQ(odds::find_kernel("none"), nullptr);
	EXPECT_FALSE(odds::processor_supports("avx2,no-such-feature"));
}

// The full sweep walks the generator's cycle modulo 2^33.
TEST(kernels, cycle_steps_and_seeds)
{
	std::uint64_t state = 12345;
	for (std::uint64_t n = 0; n < 1000; ++n, state = odds::cycle_step(state))
		ASSERT_EQ(odds::cycle_jump(n).apply(12345), state) << n;
	EXPECT_EQ(odds::cycle_jump(odds::cycle_length).apply(777), 777U) << "the period is 2^33";
	EXPECT_NE(odds::cycle_jump(odds::cycle_length / 2).apply(777), 777U) << "and no shorter power of two";
	for (const std::uint32_t seed : {0U, 1U, 189U, 0x8000'0000U, 0xFFFF'FFFFU}) {
		ladder::random_source source(seed);
		EXPECT_EQ(odds::seed_of_state(source.low_half()), seed);
		// The state after each draw is the next one round the cycle.
		const std::uint64_t seeded = source.low_half();
		source.draw();
		EXPECT_EQ(odds::cycle_step(seeded),
		          (std::uint64_t{source.high_half() & 1U} << 32U) | source.low_half());
	}
}

// Every seed goes round the cycle only with a kernel that walks it.
TEST(kernels, only_the_whole_seed_space_goes_round_the_cycle)
{
	for (const odds::kernel &k : odds::all_kernels()) {
		const odds::sweep_plan whole = odds::plan_sweep(k, 0, odds::seed_space, 8);
		const odds::sweep_plan part = odds::plan_sweep(k, 0, odds::seed_space - 1, 8);
		EXPECT_EQ(whole.length, k.sweep_cycle != nullptr ? odds::cycle_length : odds::seed_space) << k.name;
		EXPECT_EQ(part.length, odds::seed_space - 1) << k.name;
	}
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
		odds::tally b = t;
		c.breaks(b);
		EXPECT_FALSE(odds::sums_agree(b)) << c.name;
	}
}

} // namespace
