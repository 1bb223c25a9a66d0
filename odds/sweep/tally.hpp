// What a sweep counts: for every seed, where each path ends and how many
// draws generation took, summed over a range of seeds, and the rules every
// seed's outcome must keep.  The bottom layer of the sweep engine, with the
// row table (rows.hpp), the parity stream and the generator's cycle.
#ifndef LADDER_ODDS_SWEEP_TALLY_HPP
#define LADDER_ODDS_SWEEP_TALLY_HPP

#include <ladder/ladder.hpp>

#include <array>
#include <cstdint>

namespace odds {

inline constexpr int max_draws = 9 * ladder::row_count;
inline constexpr int min_draws = 5 * ladder::row_count;

// A kernel sums, checks and reports as done one block at a time: this many
// seeds of a range, or states of the generator's cycle.
inline constexpr std::uint64_t block_length = std::uint64_t{1} << 16;

// Where every path of one seed ends: nibble q holds the start post of the
// path that ends under post q.
struct outcome {
	std::uint64_t ends = 0x98'7654'3210; // before any row: straight down
	int draws = 0;
};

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
	std::uint32_t failed_seed = 0; // the lowest such seed
	outcome failed_outcome;

	[[nodiscard]] int fewest_draws() const noexcept;
	[[nodiscard]] int most_draws() const noexcept;
	// Records a seed that broke an invariant, if it is the lowest so far.
	void note_failure(std::uint32_t seed, const outcome &o) noexcept;
	// Adds another tally's sums; of two failures the lower seed stays.
	void merge(const tally &other) noexcept;
};

// Whether a tally's sums are those of a sweep whose every seed kept the
// rules: every start post's row and every end post's column sums to the
// seeds, and so do the draw counts from 50 to 90.
bool sums_agree(const tally &t) noexcept;

} // namespace odds

#endif
