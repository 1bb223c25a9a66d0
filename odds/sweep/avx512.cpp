// The AVX-512 sweep: sixteen seeds to a register, traced row by row without
// a branch or a memory lookup, and counted thirty-two at a time.
//
// Draw parities.  Modulo 2^33 a draw steps the state y to 20021 * y + 1, so
// the parity of draw j of seed s is bit 32 of a_j * x + c_j, where x is the
// seeded low half s * 0x015A4E35 + 1.  Two seeds on, x has grown by an even
// amount, so y >> 1 grows by a plain 32-bit addition and its top bit is the
// parity; when x wraps past 2^32 the step is 2^31 more, which flips that
// bit.  Each seed's ninety parities are thus six additions away from those
// of the seed two before it, and packing the six registers with signed
// saturation, which keeps every sign, gathers them into two masks.
//
// The full sweep needs no additions at all: it walks the generator's cycle
// modulo 2^33 once, where the states below 2^32 are the seeds and the 90
// bits after each are its parities, about two generated bits per seed.
//
// Rows.  A row always takes its first five draws, which leave the next
// candidate at post 5 plus the number of rungs among them; the last four
// draws can only add rungs at the candidates left before post 9.  Two small
// tables in registers, one for the first five draws and one for the last
// four, give a row's rungs; the draws it took are nine less the rungs whose
// left post is 0 to 7.  The tables are made from the row table the caller
// hands in, as the portable kernel reads it.
//
// Paths.  The labels under the posts are kept as four bit planes, two to a
// 32-bit lane (bits 0 to 9 and 16 to 25); a row's rungs swap neighbouring
// bits of every plane at once.
//
// Counts.  Thirty-two seeds' planes are turned into, for each post and
// plane, a 32-bit mask over the seeds (a byte shuffle and an 8 x 8 bit
// transpose in GF(2)), so that the seeds whose path from a given post ends
// under each post are an AND of four masks and a population count.
//
// Index bits.  Three instructions read only the low bits of their per-lane
// operands, and the code relies on it where the scalar model masks
// explicitly: the two-table permute (vpermt2d) reads the low five bits of
// a row's window, the one-table permute (vpermd) the low four bits of the
// window shifted right by five, and the funnel shift (vpshrdvd) its count
// modulo 32.
#include "avx512.hpp"

#include "cycle.hpp"
#include "portable.hpp"
#include "processor.hpp"

// GCC 12 takes the deliberately undefined start values inside the
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

// Everything below is built for AVX-512, and runs only where the kernel
// table finds the processor supports it.  Functions from the headers above
// keep their default build.
LADDER_TARGET_PUSH(LADDER_AVX512_TARGET)

namespace odds {

namespace {

// The immediate of vpternlogd that computes f of three operands bitwise:
// bit 4a + 2b + c of it is f(a, b, c), a from the first operand.
template <typename Function>
constexpr int ternary_selector(Function f)
{
	int selector = 0;
	for (int i = 0; i < 8; ++i)
		if (f((i & 4) != 0, (i & 2) != 0, (i & 1) != 0))
			selector |= 1 << i;
	return selector;
}

__m512i load(const std::uint32_t *p)
{
	return _mm512_loadu_si512(p);
}

// Where draw j is held, as 16 times the register plus the 32-bit lane,
// laid out so that packing
// the six registers with signed saturation, which keeps each sign, puts
// draw j's parity in bit j of the masks: registers 0 to 3 pack to the bytes
// of draws 0 to 63, registers 4 and 5 to the words of draws 64 to 95.
constexpr std::size_t lane_of_draw(std::size_t j)
{
	if (j < 64) {
		const std::size_t lane128 = j / 16;
		const std::size_t m = j % 16;
		return (m / 4) * 16 + 4 * lane128 + m % 4;
	}
	const std::size_t lane128 = (j - 64) / 8;
	const std::size_t m = (j - 64) % 8;
	return (4 + m / 4) * 16 + 4 * lane128 + m % 4;
}

static_assert(
        [] {
	        std::array<bool, 96> taken{};
	        for (std::size_t j = 0; j < 96; ++j) {
		        if (taken[lane_of_draw(j)])
			        return false;
		        taken[lane_of_draw(j)] = true;
	        }
	        return true;
        }(),
        "every draw has a lane of its own");

// The halved low 33 bits of the states of ninety draws, for every other
// seed: one stream for even and one for odd offsets from the first seed.
struct parity_lanes {
	__m512i halves[6]{};
	std::uint32_t seeded = 0; // the seeded low half of the stream's current seed
};

struct parity_source {
	parity_lanes streams[2];
	__m512i steps[6]{};

	static void load_draws(__m512i (&into)[6], const std::array<std::uint32_t, max_draws> &by_draw)
	{
		alignas(64) std::array<std::uint32_t, 96> words{};
		for (std::size_t j = 0; j < max_draws; ++j)
			words[lane_of_draw(j)] = by_draw[j];
		for (std::size_t i = 0; i < 6; ++i)
			into[i] = load(&words[16 * i]);
	}

	explicit parity_source(std::uint32_t first)
	{
		std::array<std::uint32_t, max_draws> by_draw{};
		std::uint32_t a = 1;
		for (std::size_t j = 0; j < max_draws; ++j) {
			a *= static_cast<std::uint32_t>(ladder::random_source::multiplier);
			by_draw[j] = a * ladder::random_source::seed_multiplier;
		}
		load_draws(steps, by_draw);
		for (std::uint32_t k = 0; k < 2; ++k) {
			ladder::random_source source(first + k);
			streams[k].seeded = source.low_half();
			for (std::size_t j = 0; j < max_draws; ++j) {
				source.draw();
				by_draw[j] = source.low_half() >> 1U | (source.high_half() & 1U) << 31U;
			}
			load_draws(streams[k].halves, by_draw);
		}
	}

	// The parities of one stream's current seed, draw 0 in bit 0 of early
	// and draw 64 in bit 0 of late; then moves the stream two seeds on.
	[[gnu::always_inline]] void take(parity_lanes &s, std::uint64_t *early, std::uint32_t *late)
	{
		const __m512i words01 = _mm512_packs_epi32(s.halves[0], s.halves[1]);
		const __m512i words23 = _mm512_packs_epi32(s.halves[2], s.halves[3]);
		const __m512i words45 = _mm512_packs_epi32(s.halves[4], s.halves[5]);
		_store_mask64(
		        reinterpret_cast<__mmask64 *>(early), // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
		        _mm512_movepi8_mask(_mm512_packs_epi16(words01, words23)));
		_store_mask32(late, _mm512_movepi16_mask(words45));
#pragma GCC unroll 6
		for (std::size_t i = 0; i < 6; ++i)
			s.halves[i] = _mm512_add_epi32(s.halves[i], steps[i]);
		const std::uint32_t before = s.seeded;
		s.seeded += 2 * ladder::random_source::seed_multiplier;
		if (s.seeded < before) [[unlikely]] {
			const __m512i top = _mm512_set1_epi32(static_cast<int>(0x8000'0000U));
#pragma GCC unroll 6
			for (__m512i &h : s.halves)
				h = _mm512_xor_si512(h, top);
		}
	}
};

// Seeds are drawn, traced and counted 128 at a time.
constexpr std::size_t chunk = 128;

struct chunk_words {
	alignas(64) std::uint64_t early[chunk];            // draw parities 0 to 63
	alignas(64) std::uint32_t parities[3][chunk + 16]; // draws 0 to 31, 32 to 63 and 64 to 95, and room to spill
	alignas(64) std::uint32_t planes[2][chunk];
	alignas(64) std::uint32_t draws_saved[chunk]; // 90 less the draws taken

	// Draws the parities of the chunk's seeds in seed order.  The streams
	// are copied into locals for the chunk: a vector type may alias any
	// store, so stepped in place they would go back to memory after each
	// store of parities, and how fast that is would hang on where the two
	// lie on the stack.
	void take(parity_source &source)
	{
		parity_lanes even = source.streams[0];
		parity_lanes odd = source.streams[1];
		for (std::size_t i = 0; i < chunk; i += 2) {
			source.take(even, &early[i], &parities[2][i]);
			source.take(odd, &early[i + 1], &parities[2][i + 1]);
		}
		source.streams[0] = even;
		source.streams[1] = odd;
	}

	// Splits each seed's 64-bit word of early parities into the two 32-bit
	// words the tracer reads, sixteen seeds at a time.
	void split()
	{
		const __m512i low = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
		const __m512i high = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
		for (std::size_t i = 0; i < chunk; i += 16) {
			const __m512i a = _mm512_load_si512(&early[i]);
			const __m512i b = _mm512_load_si512(&early[i + 8]);
			_mm512_store_si512(&parities[0][i], _mm512_permutex2var_epi32(a, low, b));
			_mm512_store_si512(&parities[1][i], _mm512_permutex2var_epi32(a, high, b));
		}
	}
};

// A row takes five to nine draws, so row r starts at a draw from 5r to 9r,
// and its window, the nine draws from there, is funnel-shifted out of the
// two parity words that hold its start: words 0 and 1 while every seed's
// start lies below draw 32, words 1 and 2 once every seed's lies from draw
// 32 on, and a blend per seed in the rows between (rows 4 to 6, and rows 8
// and 9 past draw 64, where the word above is zero).
constexpr int earliest_start(int row)
{
	return 5 * row;
}
constexpr int latest_start(int row)
{
	return 9 * row;
}
static_assert(latest_start(ladder::row_count - 1) + 9 <= 96, "every window lies within the three words");

// The nine-draw window of row r at each seed's own position, 9r less the
// draws the rows before it did not take.
template <int row>
[[gnu::always_inline]] inline __m512i window(const std::uint32_t *p0, const std::uint32_t *p1, const std::uint32_t *p2,
                                             __m512i at)
{
	const auto w0 = [&] { return load(p0); };
	const auto w1 = [&] { return load(p1); };
	const auto w2 = [&] { return load(p2); };
	if constexpr (row == 0) {
		return w0();
	} else if constexpr (latest_start(row) < 32) {
		return _mm512_shrdv_epi32(w0(), w1(), at);
	} else if constexpr (earliest_start(row) < 32) {
		static_assert(latest_start(row) < 64);
		const __mmask16 past = _mm512_cmpge_epu32_mask(at, _mm512_set1_epi32(32));
		return _mm512_shrdv_epi32(_mm512_mask_blend_epi32(past, w0(), w1()),
		                          _mm512_mask_blend_epi32(past, w1(), w2()), at);
	} else if constexpr (latest_start(row) < 64) {
		return _mm512_shrdv_epi32(w1(), w2(), at);
	} else {
		static_assert(earliest_start(row) >= 32);
		const __mmask16 past = _mm512_cmpge_epu32_mask(at, _mm512_set1_epi32(64));
		return _mm512_shrdv_epi32(_mm512_mask_blend_epi32(past, w1(), w2()),
		                          _mm512_maskz_mov_epi32(static_cast<__mmask16>(~past), w2()), at);
	}
}

// The labels start straight down: plane b holds bit b of each post's own
// number, and a lane holds the planes low and high, the second from bit 16.
constexpr std::uint32_t start_planes(int low, int high)
{
	std::uint32_t planes = 0;
	for (int post = 0; post < ladder::post_count; ++post)
		planes |= static_cast<std::uint32_t>((post >> low) & 1) << post |
		          static_cast<std::uint32_t>((post >> high) & 1) << (16 + post);
	return planes;
}

struct tracer {
	__m512i first_rungs_lo;
	__m512i first_rungs_hi;
	__m512i first_odd_lo;
	__m512i first_odd_hi;
	__m512i last_rungs;
	__m512i rung_bits;
	__m512i left_of_8;

	explicit tracer(const halves_tables &tables)
	    : first_rungs_lo(load(tables.first_rungs.data())), first_rungs_hi(load(tables.first_rungs.data() + 16)),
	      first_odd_lo(load(tables.first_odd.data())), first_odd_hi(load(tables.first_odd.data() + 16)),
	      last_rungs(load(tables.last_rungs.data())),
	      rung_bits(_mm512_set1_epi32(static_cast<int>(lower_and_upper(0x1FF)))), left_of_8(_mm512_set1_epi32(0xFF))
	{
	}

	// The state of sixteen seeds as they go down the rows.
	struct lanes {
		const std::uint32_t *w0, *w1, *w2; // draw parities 0-31, 32-63, 64-95
		__m512i saved;                     // draws not taken so far, of nine a row
		__m512i planes02;                  // label bits 0 and 2 under posts A to J
		__m512i planes13;                  // label bits 1 and 3
	};

	[[gnu::always_inline]] static void swap_across(__m512i &planes, __m512i rungs)
	{
		// Bits that differ from their right neighbour across a rung swap:
		// x ^= t ^ t << 1 with t = (x ^ x >> 1) & rungs.
		constexpr int differ_across =
		        ternary_selector([](bool x, bool right, bool rung) { return x != right && rung; });
		constexpr int exclusive_or = ternary_selector([](bool a, bool b, bool c) { return (a != b) != c; });
		const __m512i t = _mm512_ternarylogic_epi32(planes, _mm512_srli_epi32(planes, 1), rungs, differ_across);
		planes = _mm512_ternarylogic_epi32(planes, t, _mm512_slli_epi32(t, 1), exclusive_or);
	}

	template <int row>
	[[gnu::always_inline]] void trace_row(lanes &l) const
	{
		const __m512i at = _mm512_sub_epi32(_mm512_set1_epi32(latest_start(row)), l.saved);
		const __m512i w = window<row>(l.w0, l.w1, l.w2, at);
		const __m512i first = _mm512_permutex2var_epi32(first_rungs_lo, w, first_rungs_hi);
		const __m512i odd = _mm512_permutex2var_epi32(first_odd_lo, w, first_odd_hi);
		const __m512i last = _mm512_permutexvar_epi32(_mm512_srli_epi32(w, 5), last_rungs);
		constexpr int either_within =
		        ternary_selector([](bool a, bool b, bool mask) { return (a || b) && mask; });
		const __m512i rungs =
		        _mm512_ternarylogic_epi32(first, _mm512_sllv_epi32(last, odd), rung_bits, either_within);
		l.saved = _mm512_add_epi32(l.saved, _mm512_popcnt_epi32(_mm512_and_si512(rungs, left_of_8)));
		swap_across(l.planes02, rungs);
		swap_across(l.planes13, rungs);
	}

	// Takes every group of sixteen seeds one row down at a time, so that
	// their dependency chains overlap.
	template <std::size_t groups, int... rows>
	[[gnu::always_inline]] void trace_rows([[maybe_unused]] std::integer_sequence<int, rows...> sequence,
	                                       lanes (&l)[groups]) const
	{
		(
		        [&] {
#pragma GCC unroll 8
			        for (std::size_t g = 0; g < groups; ++g)
				        trace_row<rows>(l[g]);
		        }(),
		        ...);
	}

	template <std::size_t groups>
	void trace(chunk_words &c) const
	{
		lanes l[groups];
#pragma GCC unroll 8
		for (std::size_t g = 0; g < groups; ++g)
			l[g] = {&c.parities[0][16 * g],
			        &c.parities[1][16 * g],
			        &c.parities[2][16 * g],
			        _mm512_setzero_si512(),
			        _mm512_set1_epi32(static_cast<int>(start_planes(0, 2))),
			        _mm512_set1_epi32(static_cast<int>(start_planes(1, 3)))};
		trace_rows(std::make_integer_sequence<int, ladder::row_count>(), l);
#pragma GCC unroll 8
		for (std::size_t g = 0; g < groups; ++g) {
			_mm512_storeu_si512(&c.planes[0][16 * g], l[g].planes02);
			_mm512_storeu_si512(&c.planes[1][16 * g], l[g].planes13);
			_mm512_storeu_si512(&c.draws_saved[16 * g], l[g].saved);
		}
	}
};

struct plane_masks {
	__m512i plane[4];
};

// Turns the planes of 32 seeds into masks over the seeds and counts, for
// each start post, the seeds whose path ends under each post.
struct counter {
	// Gathers one plane's byte b of eight seeds into each quadword.
	static __m512i gather_index(unsigned byte_in_lane)
	{
		alignas(64) std::array<std::uint8_t, 64> index{};
		for (unsigned b = 0; b < 2; ++b)
			for (unsigned g = 0; g < 4; ++g)
				for (unsigned t = 0; t < 8; ++t) {
					const unsigned seed = 8 * g + t;
					index[8 * (4 * b + g) + t] = static_cast<std::uint8_t>(
					        (seed >= 16 ? 64 : 0) + 4 * (seed % 16) + byte_in_lane + b);
				}
		return _mm512_load_si512(index.data());
	}
	// Puts the four seed bytes of post q into 32-bit lane q.
	static __m512i post_index()
	{
		alignas(64) std::array<std::uint8_t, 64> index{};
		for (unsigned q = 0; q < 16; ++q)
			for (unsigned g = 0; g < 4; ++g)
				index[4 * q + g] = static_cast<std::uint8_t>(8 * ((q / 8) * 4 + g) + q % 8);
		return _mm512_load_si512(index.data());
	}

	__m512i low_bytes;
	__m512i high_bytes;
	__m512i by_post;
	// Byte k of each quadword is 1 << k.  vgf2p8affineqb multiplies each
	// such unit vector by the 8 x 8 bit matrix of eight seeds' bytes, which
	// transposes it: byte k of the result holds bit k of all eight seeds,
	// in an order of the seeds that is the same for every plane, which is
	// all that an AND and a count need.
	__m512i unit_bits;
	__m512i totals[ladder::post_count]{};

	counter()
	    : low_bytes(gather_index(0)), high_bytes(gather_index(2)), by_post(post_index()),
	      unit_bits(_mm512_set1_epi64(static_cast<long long>(0x8040'2010'0804'0201ULL)))
	{
		for (__m512i &total : totals)
			total = _mm512_setzero_si512();
	}

	[[nodiscard]] __m512i masks(__m512i a, __m512i b, const __m512i &index) const
	{
		const __m512i bytes = _mm512_permutex2var_epi8(a, index, b);
		return _mm512_permutexvar_epi8(by_post, _mm512_gf2p8affine_epi64_epi8(unit_bits, bytes, 0));
	}

	template <int start>
	void count_start(const plane_masks &m)
	{
		// The seeds whose label bits 0 to 2 are those of start.
		constexpr int pick = ternary_selector([](bool bit0, bool bit1, bool bit2) {
			return bit0 == ((start & 1) != 0) && bit1 == ((start & 2) != 0) && bit2 == ((start & 4) != 0);
		});
		const __m512i low3 = _mm512_ternarylogic_epi32(m.plane[0], m.plane[1], m.plane[2], pick);
		const __m512i all =
		        (start & 8) != 0 ? _mm512_and_si512(low3, m.plane[3]) : _mm512_andnot_si512(m.plane[3], low3);
		totals[start] = _mm512_add_epi32(totals[start], _mm512_popcnt_epi32(all));
	}

	template <int... starts>
	void count_starts([[maybe_unused]] std::integer_sequence<int, starts...> sequence, const plane_masks &plane)
	{
		(count_start<starts>(plane), ...);
	}

	// Counts the 32 seeds of a chunk from the given one.
	void count(const chunk_words &c, std::size_t from)
	{
		const __m512i p02a = load(&c.planes[0][from]);
		const __m512i p02b = load(&c.planes[0][from + 16]);
		const __m512i p13a = load(&c.planes[1][from]);
		const __m512i p13b = load(&c.planes[1][from + 16]);
		const plane_masks plane = {{masks(p02a, p02b, low_bytes), masks(p13a, p13b, low_bytes),
		                            masks(p02a, p02b, high_bytes), masks(p13a, p13b, high_bytes)}};
		count_starts(std::make_integer_sequence<int, ladder::post_count>(), plane);
	}

	void fold(tally &t)
	{
		for (std::size_t s = 0; s < ladder::post_count; ++s) {
			alignas(64) std::array<std::uint32_t, 16> lanes{};
			_mm512_store_si512(lanes.data(), totals[s]);
			for (std::size_t q = 0; q < ladder::post_count; ++q)
				t.counts[s][q] += lanes[q];
			totals[s] = _mm512_setzero_si512();
		}
	}
};

// Traces and counts whole chunks, and keeps the sums of the seeds since the
// last block was taken.
struct chunk_sweeper {
	tracer tr;
	counter counts;
	chunk_words c{};
	// The draw counts, spread over a few histograms so that seeds with the
	// same count do not wait on each other's increments.
	std::array<std::array<std::uint32_t, 64>, 4> by_draws_saved{};
	tally leftovers; // seeds too few for a chunk, traced one by one
	std::uint64_t seeds = 0;
	const row_table &table;

	chunk_sweeper(const row_table &rows, const halves_tables &halves) : tr(halves), table(rows) {}

	// Traces and counts the chunk, its parities filled in.
	void run()
	{
		tr.trace<chunk / 16>(c);
		for (std::size_t i = 0; i < chunk; i += 32)
			counts.count(c, i);
		for (std::size_t i = 0; i < chunk; i += 4)
			for (std::size_t k = 0; k < 4; ++k)
				++by_draws_saved[k][c.draws_saved[i + k] & 63U];
		seeds += chunk;
	}

	// Traces the first n seeds of a chunk one at a time.  Their seeds are
	// not known here: a failure only marks the block, which the caller
	// then sweeps again seed by seed.
	void run_one_by_one(std::size_t n)
	{
		for (std::size_t i = 0; i < n; ++i) {
			const outcome o =
			        trace_parities(table, {std::uint64_t{c.parities[1][i]} << 32U | c.parities[0][i],
			                               std::uint64_t{c.parities[2][i]} << 32U | c.parities[1][i]});
			++leftovers.seeds;
			if (!keeps_invariants(o)) {
				leftovers.failed = true;
				continue;
			}
			for (int q = 0; q < ladder::post_count; ++q)
				++leftovers.counts[static_cast<std::size_t>(start_of(o, q))]
				                  [static_cast<std::size_t>(q)];
			++leftovers.seeds_by_draws[static_cast<std::size_t>(o.draws)];
		}
	}

	// The sums since the last block; whether they hold up is for the
	// caller to check.
	tally take_block()
	{
		tally part = leftovers;
		leftovers = tally{};
		part.seeds += seeds;
		seeds = 0;
		counts.fold(part);
		for (auto &h : by_draws_saved) {
			for (std::size_t n = 0; n <= max_draws - min_draws; ++n)
				part.seeds_by_draws[max_draws - n] += h[n];
			h.fill(0);
		}
		return part;
	}
};

// Tracing only ever swaps labels, so with the ladder's rows every seed's
// labels stay a rearrangement; the sums check that nothing went astray, and
// catch a broken row table.
bool block_holds(const tally &part)
{
	return !part.failed && sums_agree(part);
}

} // namespace

tally sweep_avx512(std::uint32_t first, std::uint64_t count, const row_table &table,
                   std::atomic<std::uint64_t> *done) noexcept
{
	tally t;
	const std::uint64_t whole = count - count % chunk;
	if (whole != 0) {
		parity_source parities(first);
		chunk_sweeper sweeper(table, make_halves_tables(table));
		for (std::uint64_t at = 0; at < whole;) {
			const std::uint64_t block_start = at;
			for (const std::uint64_t end = std::min(whole, at + block_length); at < end; at += chunk) {
				sweeper.c.take(parities);
				sweeper.c.split();
				sweeper.run();
			}
			tally part = sweeper.take_block();
			// A block that fails its sums is swept again seed by seed,
			// which names the lowest seed at fault.
			if (!block_holds(part))
				part = sweep_portable(static_cast<std::uint32_t>(first + block_start), part.seeds,
				                      table, nullptr);
			t.merge(part);
			if (done != nullptr)
				done->fetch_add(part.seeds, std::memory_order_relaxed);
		}
	}
	if (whole != count) {
		t.merge(sweep_portable(static_cast<std::uint32_t>(first + whole), count - whole, table, nullptr));
		if (done != nullptr)
			done->fetch_add(count - whole, std::memory_order_relaxed);
	}
	return t;
}

namespace {

// Walks the generator's own cycle modulo 2^33 and gives bit 32 of each
// state, 32 states at a time: eight lanes of 64 bits in each of four
// registers, every lane stepped 32 states on by one multiply and add.
struct cycle_walk {
	__m512i states[4]{};
	__m512i multiply;
	__m512i add;

	explicit cycle_walk(std::uint64_t state)
	{
		alignas(64) std::array<std::uint64_t, 32> lanes{};
		for (std::uint64_t &lane : lanes) {
			lane = state;
			state = cycle_step(state);
		}
		for (std::size_t r = 0; r < 4; ++r)
			states[r] = _mm512_load_si512(&lanes[8 * r]);
		const affine_step jump = cycle_jump(32);
		multiply = _mm512_set1_epi64(static_cast<long long>(jump.multiply));
		add = _mm512_set1_epi64(static_cast<long long>(jump.add));
	}

	// Bit i is bit 32 of the i-th next state.
	std::uint64_t next64()
	{
		const __m512i bit32 = _mm512_set1_epi64(std::int64_t{1} << 32);
		std::uint64_t bits = 0;
		for (unsigned half = 0; half < 2; ++half) {
			std::uint32_t word = 0;
#pragma GCC unroll 4
			for (std::size_t r = 0; r < 4; ++r) {
				word |= static_cast<std::uint32_t>(_mm512_test_epi64_mask(states[r], bit32)) << (8 * r);
				states[r] = _mm512_add_epi64(_mm512_mullo_epi64(states[r], multiply), add);
			}
			bits |= std::uint64_t{word} << (32 * half);
		}
		return bits;
	}
};

// The states of the cycle are read a pass at a time: the seeds among the
// 256 states of eight words, then their windows out of one register of
// sixteen words from the same place, so each pass reads eight words past
// its own and a block needs that many words after it.
constexpr std::size_t words_per_pass = 8;
constexpr std::size_t states_per_pass = 32 * words_per_pass;
constexpr std::size_t register_words = 16;
constexpr std::size_t block_words = block_length / 32;
static_assert(block_words % words_per_pass == 0);

// Bit 32 of every state round the cycle, one block of states at a time, and
// the words after the block that its last seeds read.
class cycle_bits {
public:
	explicit cycle_bits(std::uint64_t from) : walk_(cycle_jump(from).apply(0))
	{
		refill(words_.data() + block_words, spare_words);
	}

	// Moves on to the next block: its first words are the last block's
	// spare ones.
	void next_block()
	{
		std::copy(words_.end() - spare_words, words_.end(), words_.begin());
		refill(words_.data() + spare_words, block_words);
	}

	[[nodiscard]] const std::uint32_t *words() const noexcept { return words_.data(); }

private:
	static constexpr std::size_t spare_words = register_words - words_per_pass;

	void refill(std::uint32_t *into, std::size_t words)
	{
		for (std::size_t k = 0; k < words; k += 2) {
			const std::uint64_t next = walk_.next64();
			into[k] = static_cast<std::uint32_t>(next);
			into[k + 1] = static_cast<std::uint32_t>(next >> 32U);
		}
	}

	cycle_walk walk_;
	alignas(64) std::array<std::uint32_t, block_words + spare_words> words_{};
};

// Where each seed of a pass starts to draw: the bit, counted from the
// pass's first word, of the state after the seed's own.
struct pass_seeds {
	// Each of the sixteen compressed stores below writes a whole register
	// from the seeds found so far, at most sixteen per store before it, so
	// none reaches past states_per_pass entries.
	alignas(64) std::array<std::uint32_t, states_per_pass> first_draw_bit{};
	std::size_t count = 0;
};

// Finds the seeds among the states of the pass from word `word` of the
// block: the states below 2^32, whose bit 32 is clear.  Only the first
// `states` states of the block count.  The buffer is reused from pass to
// pass, as clearing it each time would cost as much as filling it.
void find_seeds(const std::uint32_t *bits, std::size_t word, std::uint64_t states, pass_seeds &found)
{
	// A seed's draws are the states after its own, so its first parity
	// is one bit on.
	const __m512i first_draw = _mm512_add_epi32(
	        _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), _mm512_set1_epi32(1));
	found.count = 0;
	for (std::size_t k = 0; k < states_per_pass / 16; ++k) {
		const std::uint64_t state = 32 * word + 16 * k;
		std::uint32_t seeded = ~bits[word + k / 2] >> (16 * (k % 2)) & 0xFFFFU;
		if (state + 16 > states)
			seeded &= state >= states ? 0U : (1U << (states - state)) - 1;
		_mm512_storeu_si512(&found.first_draw_bit[found.count],
		                    _mm512_maskz_compress_epi32(
		                            static_cast<__mmask16>(seeded),
		                            _mm512_add_epi32(first_draw, _mm512_set1_epi32(static_cast<int>(16 * k)))));
		found.count += static_cast<std::size_t>(std::popcount(seeded));
	}
}

// Cuts each seed's 96 draw parities out of the sixteen words from the
// pass's first, into the chunk's next rows, and runs each chunk as it
// fills.  `filled` is how many seeds the chunk holds.
void gather_windows(const std::uint32_t *bits, std::size_t word, const pass_seeds &found, chunk_sweeper &sweeper,
                    std::size_t &filled)
{
	// A seed's parities start in word q = bit / 32, at most
	// states_per_pass / 32, and its 96 bits and the funnel shift that
	// aligns them read words q to q + 3, all within the register.
	static_assert(states_per_pass / 32 + 3 < register_words);
	chunk_words &c = sweeper.c;
	const __m512i source = _mm512_loadu_si512(&bits[word]);
	const __m512i one = _mm512_set1_epi32(1);
	for (std::size_t i = 0; i < found.count; i += 16) {
		const __m512i from_bit = _mm512_loadu_si512(&found.first_draw_bit[i]);
		const __m512i q = _mm512_srli_epi32(from_bit, 5);
		const __m512i q1 = _mm512_add_epi32(q, one);
		const __m512i q2 = _mm512_add_epi32(q1, one);
		const __m512i d0 = _mm512_permutexvar_epi32(q, source);
		const __m512i d1 = _mm512_permutexvar_epi32(q1, source);
		const __m512i d2 = _mm512_permutexvar_epi32(q2, source);
		const __m512i d3 = _mm512_permutexvar_epi32(_mm512_add_epi32(q2, one), source);
		const std::size_t left = found.count - i;
		const auto valid = static_cast<__mmask16>(left >= 16 ? 0xFFFFU : (1U << left) - 1);
		// The chunk's rows have sixteen entries of room past a chunk, so
		// these stores fit while fewer than a chunk are filled.
		_mm512_mask_storeu_epi32(&c.parities[0][filled], valid, _mm512_shrdv_epi32(d0, d1, from_bit));
		_mm512_mask_storeu_epi32(&c.parities[1][filled], valid, _mm512_shrdv_epi32(d1, d2, from_bit));
		_mm512_mask_storeu_epi32(&c.parities[2][filled], valid, _mm512_shrdv_epi32(d2, d3, from_bit));
		filled += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(valid)));
		if (filled >= chunk) {
			sweeper.run();
			filled -= chunk;
			for (auto &row : c.parities)
				std::copy(&row[chunk], &row[chunk + filled], &row[0]);
		}
	}
}

} // namespace

tally sweep_avx512_cycle(std::uint64_t from, std::uint64_t length, const row_table &table,
                         std::atomic<std::uint64_t> *done) noexcept
{
	tally t;
	cycle_bits bits(from);
	chunk_sweeper sweeper(table, make_halves_tables(table));
	pass_seeds found;
	for (std::uint64_t at = 0; at < length; at += block_length) {
		bits.next_block();
		const std::uint64_t states = std::min(length - at, block_length);
		std::size_t filled = 0;
		for (std::size_t word = 0; 32 * word < states; word += words_per_pass) {
			find_seeds(bits.words(), word, states, found);
			gather_windows(bits.words(), word, found, sweeper, filled);
		}
		sweeper.run_one_by_one(filled);
		tally part = sweeper.take_block();
		if (!block_holds(part))
			part = sweep_cycle_one_by_one(from + at, states, table);
		t.merge(part);
		if (done != nullptr)
			done->fetch_add(part.seeds, std::memory_order_relaxed);
	}
	return t;
}

} // namespace odds

LADDER_TARGET_POP
