/*
 * Checks the fast seed sweep against ladder itself. parity_stream gives, seed after seed, the
 * parity of every draw a board can make, and trace_parities turns those bits and the row table
 * into an outcome that must match the board ladder draws. The row table and keeps_invariants are
 * checked on their own; then the threaded sweep is held against sweep_plainly over the same range.
 */
#include <odds/sweep/parity_stream.hpp>
#include <odds/sweep/plain.hpp>
#include <odds/sweep/rows.hpp>
#include <odds/sweep/sweep.hpp>
#include <odds/sweep/tally.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Seeds worth a look: both ends of the seed space, and seeds around places
// where the seeded low half wraps past 2^32.
std::vector<std::uint32_t> starting_seeds()
{
	std::vector<std::uint32_t> seeds = {0, 1, 189, 0xFFFF'FFFFU - 300, 0x8000'0000U, 1765000000U};
	// Eight more seeds come from a multiply-add step that wraps modulo 2^32.
	for (std::uint32_t s = 1, n = 0; n < 8; s = s * 2654435761U + 7U, ++n)
		seeds.push_back(s);
	return seeds;
}

bool parity(const odds::parity_bits &bits, int draw)
{
	// early holds draws 0 to 63 and late holds draws from 32 on, bit k being draw 32 + k, so draws
	// 32 to 63 sit in both and are read from early.
	return ((draw < 64 ? bits.early >> draw : bits.late >> (draw - 32)) & 1U) != 0;
}

TEST(sweep, parity_stream_matches_the_random_source)
{
	for (const std::uint32_t first : starting_seeds()) {
		odds::parity_stream stream(first);
		std::uint32_t seed = first;
		for (int n = 0; n < 500; ++n, ++seed) {
			const odds::parity_bits bits = stream.next();
			// The overlap must agree: the low half of late repeats the high half of early.
			ASSERT_EQ(bits.late & 0xFFFF'FFFFU, bits.early >> 32) << "seed " << seed;
			ladder::random_source source(seed);
			for (int draw = 0; draw < odds::max_draws; ++draw)
				ASSERT_EQ(parity(bits, draw), source.draw() % 100U % 2U == 1U)
				        << "seed " << seed << ", draw " << draw;
		}
	}
}

TEST(sweep, traced_parities_agree_with_drawn_boards)
{
	for (const std::uint32_t first : starting_seeds()) {
		odds::parity_stream stream(first);
		std::uint32_t seed = first;
		for (int n = 0; n < 20000; ++n, ++seed) {
			const odds::outcome fast = odds::trace_parities(odds::ladder_rows, stream.next());
			const ladder::lottery drawn = ladder::draw_lottery(seed);
			ASSERT_EQ(fast.draws, drawn.draws) << "seed " << seed;
			for (int q = 0; q < ladder::post_count; ++q)
				ASSERT_EQ('A' + odds::start_of(fast, q),
				          drawn.bottom_labels[static_cast<std::size_t>(q)])
				        << "seed " << seed << ", post " << q;
			ASSERT_TRUE(odds::keeps_invariants(fast)) << "seed " << seed;
		}
	}
}

// Every row any seed can draw is one of the 512 in the table, so checking
// them all checks the shape of every board.
TEST(sweep, every_row_pattern_keeps_the_board_invariants)
{
	for (std::size_t bits = 0; bits < odds::ladder_rows.size(); ++bits) {
		const odds::row_entry entry = odds::ladder_rows[bits];
		// Each entry packs the draw count above row_draws_shift and, below it, one nibble per
		// post, 0xF where a rung leaves that post to the right.
		const auto draws = static_cast<int>(entry >> odds::row_draws_shift);
		const std::uint64_t left = entry & ((std::uint64_t{1} << odds::row_draws_shift) - 1);
		int rungs_before_post_8 = 0;
		int candidates_seen = 0;
		std::uint64_t taken = 0;
		for (int post = 0; post < ladder::post_count; ++post) {
			const std::uint64_t nibble = (left >> (4 * post)) & 0xF;
			ASSERT_TRUE(nibble == 0 || nibble == 0xF) << bits;
			if (nibble == 0)
				continue;
			ASSERT_LT(post, ladder::post_count - 1) << "rung off the right edge, pattern " << bits;
			ASSERT_EQ(taken & (std::uint64_t{3} << post), 0U) << "post in two rungs, pattern " << bits;
			taken |= std::uint64_t{3} << post;
			rungs_before_post_8 += post < 8 ? 1 : 0;
		}
		// Nine draws when no rung is taken; a rung below post 8 makes the scan skip the next post,
		// saving one draw.
		ASSERT_EQ(draws, 9 - rungs_before_post_8) << bits;
		// The bits the row takes decide it: the draw-th bit on are free.
		for (int post = 0, bit = 0; post < ladder::post_count - 1; ++bit, ++candidates_seen) {
			const bool rung = ((left >> (4 * post)) & 0xF) != 0;
			ASSERT_EQ(rung, ((bits >> bit) & 1U) == 1U) << "pattern " << bits << ", post " << post;
			post += rung ? 2 : 1;
		}
		ASSERT_EQ(candidates_seen, draws) << bits;
	}
}

TEST(sweep, keeps_invariants_catches_broken_outcomes)
{
	struct invariant_case {
		const char *name = nullptr;
		odds::outcome o;
		bool keeps = false;
	};
	// An outcome packs each post's start as a nibble, post 0 lowest, beside its draw count; 50 and
	// 90 draws pass, 49 and 91 fail.
	const invariant_case cases[] = {
	        {"straight down", {0x98'7654'3210, 50}, true},  {"two neighbours swapped", {0x98'7654'3201, 90}, true},
	        {"a post twice", {0x98'7654'3200, 60}, false},  {"a post out of range", {0xA8'7654'3210, 60}, false},
	        {"too few draws", {0x98'7654'3210, 49}, false}, {"too many draws", {0x98'7654'3210, 91}, false},
	};
	for (const invariant_case &c : cases)
		EXPECT_EQ(odds::keeps_invariants(c.o), c.keeps) << c.name;
}

void expect_same_tally(const odds::tally &fast, const odds::tally &plain)
{
	EXPECT_EQ(fast.seeds, plain.seeds);
	EXPECT_EQ(fast.counts, plain.counts);
	EXPECT_EQ(fast.seeds_by_draws, plain.seeds_by_draws);
	EXPECT_FALSE(fast.failed);
}

TEST(sweep, threaded_sweep_equals_the_plain_loop)
{
	struct range_case {
		std::uint64_t count = 0;
		std::uint32_t first = 0;
		unsigned threads = 0;
	};
	const range_case cases[] = {
	        {30011, 0, 3},
	        {20000, 0xFFFF'FFFFU - 19999, 4}, // up to the last seed
	        {7, 12345, 16},                   // more threads than seeds
	        {1, 0xFFFF'FFFFU, 1},
	};
	for (const range_case &c : cases) {
		SCOPED_TRACE(c.first);
		const odds::sweep_result run = odds::sweep(c.first, c.count, c.threads);
		// A sweep never starts more workers than seeds, so seven seeds on sixteen threads give
		// seven.
		EXPECT_EQ(run.workers, std::min<std::uint64_t>(c.threads, c.count));
		expect_same_tally(run.total, odds::sweep_plainly(c.first, c.count));
	}
}

TEST(sweep, draw_counts_of_the_worked_examples)
{
	const odds::tally t = odds::sweep(0, 2, 1).total;
	EXPECT_EQ(t.seeds_by_draws[65], 1U); // seed 0
	EXPECT_EQ(t.seeds_by_draws[60], 1U); // seed 1
	EXPECT_EQ(t.fewest_draws(), 60);
	EXPECT_EQ(t.most_draws(), 65);
}

} // namespace
