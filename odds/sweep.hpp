// Sweeping ranges of seeds: for every seed, where each path ends and how
// many draws generation took, by a faster road than drawing each board.
//
// Three facts make it fast.  A draw reduced modulo 100 is odd exactly when
// the draw is odd, and a draw's lowest bit is bit 32 of the generator's
// state, which depends only on the state's low 33 bits; so each seed comes
// down to 90 parity bits.  From one seed to the next, the state after j
// draws moves by a fixed amount, so the 90 states advance with one addition
// each instead of being recomputed.  And a row is decided by at most its
// next nine parity bits, so a 512-entry table, made by the library's own
// generator, gives each row's rungs and draw count in one lookup.
#ifndef LADDER_ODDS_SWEEP_HPP
#define LADDER_ODDS_SWEEP_HPP

#include <ladder/ladder.hpp>

#include <array>
#include <atomic>
#include <cstdint>

namespace odds {

inline constexpr int max_draws = 9 * ladder::row_count;
inline constexpr unsigned max_threads = 4096;
inline constexpr int min_draws = 5 * ladder::row_count;

// The parity of each draw a seed can take, in two overlapping words so that
// any row's nine bits lie within one word: draws 0 to 63 in early (draw 0 in
// bit 0), draws 32 to 95 in late (draw 32 in bit 0).
struct parity_bits {
	std::uint64_t early = 0;
	std::uint64_t late = 0;
};

// Walks consecutive seeds and hands out the parity bits of each one.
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

// What one row of the board does, looked up by its next nine parity bits:
// for each rung the nibble of its left post (0xF << 4 * post) in the low
// bits, and the number of draws the row takes in the top byte.
using row_entry = std::uint64_t;
using row_table = std::array<row_entry, 512>;

inline constexpr int row_draws_shift = 56;

// Runs the library's rung generation for every pattern of nine parity bits
// and keeps its first row.  A row takes one draw per candidate post, and the
// post right of a new rung is no candidate, so it takes nine draws less one
// for each rung whose left post is 0 to 7.
constexpr row_table make_row_table() noexcept
{
	struct bit_source {
		unsigned bits = 0;
		int taken = 0;
		// Later rows see the pattern again; only the first row is kept.
		constexpr std::uint32_t draw() noexcept { return (bits >> (taken++ % 9)) & 1U; }
	};
	row_table table{};
	for (unsigned bits = 0; bits < table.size(); ++bits) {
		ladder::board rungs;
		bit_source source{bits};
		ladder::generate_rungs(rungs, source);
		int draws = ladder::post_count - 1;
		row_entry entry = 0;
		for (int post = 0; post < ladder::post_count; ++post) {
			if (rungs.at(0, post) != ladder::cell_code::rung_right)
				continue;
			entry |= row_entry{0xF} << (4 * post);
			if (post < ladder::post_count - 2)
				--draws;
		}
		table[bits] = entry | static_cast<row_entry>(draws) << row_draws_shift;
	}
	return table;
}

inline constexpr row_table rows = make_row_table();

// The rungs of a row as a mask of their left posts, looked up by its next
// nine parity bits.
constexpr std::uint32_t row_rungs(unsigned bits) noexcept
{
	std::uint32_t rungs = 0;
	for (int post = 0; post < ladder::post_count; ++post)
		rungs |= static_cast<std::uint32_t>((rows[bits & 511U] >> (4 * post)) & 1U) << post;
	return rungs;
}

// Where every path of one seed ends: nibble q holds the start post of the
// path that ends under post q.
struct outcome {
	std::uint64_t ends = 0x98'7654'3210; // before any row: straight down
	int draws = 0;
};

// Takes one row of a seed: one table lookup, and every rung swaps the paths
// standing at its two posts.  Rows 0 to 6 start within draw 54 and rows 7
// to 9 after draw 34, so each row's nine bits lie in one word.
constexpr outcome trace_row(outcome out, const parity_bits &bits, int row) noexcept
{
	const std::uint64_t window = row < 7 ? bits.early >> out.draws : bits.late >> (out.draws - 32);
	const row_entry entry = rows[window & 511U];
	const std::uint64_t swapped = ((out.ends >> 4) ^ out.ends) & entry;
	out.ends ^= swapped | (swapped << 4);
	out.draws += static_cast<int>(entry >> row_draws_shift);
	return out;
}

// Traces a seed from its parity bits, row by row.
constexpr outcome trace_parities(const parity_bits &bits) noexcept
{
	outcome out;
	for (int row = 0; row < ladder::row_count; ++row)
		out = trace_row(out, bits, row);
	return out;
}

// The start post of the path that ends under post q.
constexpr int start_of(const outcome &o, int q) noexcept
{
	return static_cast<int>((o.ends >> (4 * q)) & 0xF);
}

namespace detail {

// The posts that one byte of a seed's ends names: bit s for each nibble s.
constexpr std::array<std::uint32_t, 256> make_posts_in_pair() noexcept
{
	std::array<std::uint32_t, 256> posts{};
	for (unsigned pair = 0; pair < posts.size(); ++pair)
		posts[pair] = (1U << (pair & 0xFU)) | (1U << (pair >> 4U));
	return posts;
}

inline constexpr std::array<std::uint32_t, 256> posts_in_pair = make_posts_in_pair();

} // namespace detail

// The rules every seed must keep: the paths end under ten different posts,
// so the bottom labels are a rearrangement of the top labels, and
// generation took 50 to 90 draws.
constexpr bool keeps_invariants(const outcome &o) noexcept
{
	std::uint32_t seen = 0;
	for (int k = 0; k < ladder::post_count / 2; ++k)
		seen |= detail::posts_in_pair[(o.ends >> (8 * k)) & 0xFFU];
	return seen == (1U << ladder::post_count) - 1U && o.draws >= min_draws && o.draws <= max_draws;
}

// The sums over a range of seeds.
struct tally {
	// counts[start][end]: seeds on which the path from post start ends
	// under post end.
	std::array<std::array<std::uint64_t, ladder::post_count>, ladder::post_count> counts{};
	// seeds_by_draws[n]: seeds whose generation took n draws.
	std::array<std::uint64_t, max_draws + 1> seeds_by_draws{};
	std::uint64_t seeds = 0;
	bool failed = false;           // an invariant failed on some seed
	std::uint32_t failed_seed = 0; // the first such seed
	outcome failed_outcome;

	[[nodiscard]] int fewest_draws() const noexcept;
	[[nodiscard]] int most_draws() const noexcept;
	void merge(const tally &other) noexcept;
};

// The ways a range can be swept, which all give the same tally: the
// portable kernel, the same kernel built for AVX2, and the AVX-512 kernel.
enum class kernel { portable, avx2, avx512 };

// Whether this processor can run the kernel.
bool runs_here(kernel k) noexcept;

// The fastest kernel this processor runs, chosen once.
kernel fastest_kernel() noexcept;

// Its name: "portable", "avx2" or "avx512".
const char *kernel_name(kernel k) noexcept;

// Sweeps count seeds from first with the given kernel, or the fastest.  It
// adds to done every million seeds or so, so that another thread can show
// progress.
tally sweep_range(kernel k, std::uint32_t first, std::uint64_t count,
                  std::atomic<std::uint64_t> *done = nullptr) noexcept;
tally sweep_range(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done = nullptr) noexcept;

// Whether a tally's sums are those of a sweep whose every seed kept the
// rules: every start post's row and every end post's column sums to the
// seeds, and so do the draw counts from 50 to 90.
bool sums_agree(const tally &t) noexcept;

// A sweep over worker threads: the merged tally, and how many of the
// workers asked for could start.
struct sweep_result {
	tally total;
	unsigned wanted = 0;  // the threads asked for, at most one per seed
	unsigned workers = 0; // 0: none could start, and nothing was swept
	int start_error = 0;  // why the first worker that could not start did not
};

// Sweeps the range on up to the given number of threads, which take blocks
// of seeds in turn until none is left, so that the range is covered by
// however many of them could start.
sweep_result sweep(std::uint32_t first, std::uint64_t count, unsigned threads,
                   std::atomic<std::uint64_t> *done = nullptr, kernel k = fastest_kernel());

// How many CPUs this process may run on, as nproc counts them.
unsigned usable_cpus() noexcept;

// The same sums drawn the plain way, board by board, for checking.
tally sweep_plainly(std::uint32_t first, std::uint64_t count) noexcept;

} // namespace odds

#endif
