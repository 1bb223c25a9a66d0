// The AVX-512 sweep: sixteen seeds to a register, traced row by row without
// a branch or a memory lookup, and counted sixty-four bits at a time.
//
// Draw parities.  Modulo 2^33 a draw steps the state y to 20021 * y + 1, so
// the parity of draw j of seed s is bit 32 of a_j * x + c_j, where x is the
// seeded low half s * 0x015A4E35 + 1.  Two seeds on, x has grown by an even
// amount, so y >> 1 grows by a plain 32-bit addition and its top bit is the
// parity; when x wraps past 2^32 the step is 2^31 more, which flips that
// bit.  Each seed's ninety parities are thus six additions and six mask
// extractions away from those of the seed two before it.
//
// Rows.  A row always takes its first five draws, which leave the next
// candidate at post 5 plus the number of rungs among them; the last four
// draws can only add rungs at the candidates left before post 9.  Two small
// tables in registers, one for the first five draws and one for the last
// four, give a row's rungs; the draws it took are nine less the rungs whose
// left post is 0 to 7.
//
// Paths.  The labels under the posts are kept as four bit planes, two to a
// 32-bit lane (bits 0 to 9 and 16 to 25); a row's rungs swap neighbouring
// bits of every plane at once.
//
// Counts.  Thirty-two seeds' planes are turned into, for each post and
// plane, a 32-bit mask over the seeds (a byte shuffle and an 8 x 8 bit
// transpose in GF(2)), so that the seeds whose path from a given post ends
// under each post are an AND of four masks and a population count.
#include "kernels.hpp"

// GCC 12 takes the deliberately undefined start values inside the
// intrinsics for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace odds::kernels {

bool avx512_runs_here() noexcept
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
	       __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi") &&
	       __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512vpopcntdq") &&
	       __builtin_cpu_supports("gfni");
}

} // namespace odds::kernels

// Everything below is built for AVX-512, and runs only where the check above
// says it can.  Functions from the headers above keep their default build.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,gfni"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,gfni")
#endif

namespace odds::kernels {

namespace {

constexpr std::uint32_t lower_and_upper(std::uint32_t bits)
{
	return bits | bits << 16U;
}

struct decode_tables {
	std::array<std::uint32_t, 32> first_rungs{}; // rungs of the first five draws, in both halves
	std::array<std::uint32_t, 32> first_odd{};   // how many of them were odd
	std::array<std::uint32_t, 16> last_rungs{};  // rungs of the last four, from post 5, in both halves
};

constexpr decode_tables make_decode_tables()
{
	decode_tables t;
	for (unsigned a = 0; a < 32; ++a) {
		t.first_rungs[a] = lower_and_upper(row_rungs(a));
		t.first_odd[a] = static_cast<std::uint32_t>(std::popcount(a));
	}
	for (unsigned b = 0; b < 16; ++b)
		t.last_rungs[b] = lower_and_upper((row_rungs(b) & 0xFU) << 5U);
	return t;
}

alignas(64) constexpr decode_tables tables = make_decode_tables();

__m512i load(const std::uint32_t *p)
{
	return _mm512_loadu_si512(p);
}

// Seeds are drawn, traced and counted 64 at a time.
constexpr std::size_t chunk = 64;

// Parities of ninety draws for every other seed, as the halved low 33 bits
// of the states, sixteen draws to a register.
struct parity_lanes {
	__m512i halves[6];
	std::uint32_t seeded = 0; // the seeded low half of the current seed
};

struct parity_source {
	parity_lanes streams[2];
	__m512i steps[6];

	explicit parity_source(std::uint32_t first)
	{
		alignas(64) std::array<std::uint32_t, 96> step_words{};
		std::uint32_t a = 1;
		for (std::size_t j = 0; j < max_draws; ++j) {
			a *= static_cast<std::uint32_t>(ladder::random_source::multiplier);
			step_words[j] = a * ladder::random_source::seed_multiplier;
		}
		for (std::size_t i = 0; i < 6; ++i)
			steps[i] = load(&step_words[16 * i]);
		for (std::uint32_t k = 0; k < 2; ++k) {
			alignas(64) std::array<std::uint32_t, 96> words{};
			ladder::random_source source(first + k);
			streams[k].seeded = source.low_half();
			for (std::size_t j = 0; j < max_draws; ++j) {
				source.draw();
				words[j] = source.low_half() >> 1U | (source.high_half() & 1U) << 31U;
			}
			for (std::size_t i = 0; i < 6; ++i)
				streams[k].halves[i] = load(&words[16 * i]);
		}
	}

	// The parities of one stream's current seed as three words, draw 0 in
	// bit 0 of the first; then moves the stream two seeds on.
	[[gnu::always_inline]] void take(parity_lanes &s, std::uint32_t *w0, std::uint32_t *w1, std::uint32_t *w2)
	{
		_store_mask32(w0, _mm512_kunpackw(_mm512_movepi32_mask(s.halves[1]), _mm512_movepi32_mask(s.halves[0])));
		_store_mask32(w1, _mm512_kunpackw(_mm512_movepi32_mask(s.halves[3]), _mm512_movepi32_mask(s.halves[2])));
		_store_mask32(w2, _mm512_kunpackw(_mm512_movepi32_mask(s.halves[5]), _mm512_movepi32_mask(s.halves[4])));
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

	// The parities of the next count seeds, an even number, in seed order.
	[[gnu::always_inline]] void take(std::uint32_t (&words)[3][chunk], std::size_t count)
	{
		for (std::size_t i = 0; i < count; i += 2) {
			take(streams[0], &words[0][i], &words[1][i], &words[2][i]);
			take(streams[1], &words[0][i + 1], &words[1][i + 1], &words[2][i + 1]);
		}
	}
};

struct chunk_words {
	alignas(64) std::uint32_t parities[3][chunk];
	alignas(64) std::array<std::array<std::uint32_t, chunk>, 2> planes{};
	alignas(64) std::array<std::uint32_t, chunk> fewer_draws{}; // 90 less the draws taken
};

// The nine-draw window of row r at each seed's own position, 9r less the
// draws the rows before it did not take.
template <int row>
__m512i window(__m512i w0, __m512i w1, __m512i w2, __m512i at)
{
	if constexpr (row == 0) {
		return w0;
	} else if constexpr (row <= 3) {
		return _mm512_shrdv_epi32(w0, w1, at);
	} else if constexpr (row <= 6) {
		const __mmask16 past = _mm512_cmpge_epu32_mask(at, _mm512_set1_epi32(32));
		return _mm512_shrdv_epi32(_mm512_mask_blend_epi32(past, w0, w1), _mm512_mask_blend_epi32(past, w1, w2),
		                          at);
	} else if constexpr (row == 7) {
		return _mm512_shrdv_epi32(w1, w2, at);
	} else {
		const __mmask16 past = _mm512_cmpge_epu32_mask(at, _mm512_set1_epi32(64));
		return _mm512_shrdv_epi32(_mm512_mask_blend_epi32(past, w1, w2),
		                          _mm512_maskz_mov_epi32(static_cast<__mmask16>(~past), w2), at);
	}
}

struct tracer {
	__m512i first_rungs_lo;
	__m512i first_rungs_hi;
	__m512i first_odd_lo;
	__m512i first_odd_hi;
	__m512i last_rungs;
	__m512i rung_bits;
	__m512i left_of_8;

	tracer()
	        : first_rungs_lo(load(&tables.first_rungs[0])), first_rungs_hi(load(&tables.first_rungs[16])),
	          first_odd_lo(load(&tables.first_odd[0])), first_odd_hi(load(&tables.first_odd[16])),
	          last_rungs(load(tables.last_rungs.data())),
	          rung_bits(_mm512_set1_epi32(static_cast<int>(lower_and_upper(0x1FF)))), left_of_8(_mm512_set1_epi32(0xFF))
	{
	}

	// The state of sixteen seeds as they go down the rows.
	struct lanes {
		__m512i w0, w1, w2; // draw parities 0-31, 32-63, 64-95
		__m512i fewer;      // draws not taken so far, of nine a row
		__m512i planes02;   // label bits 0 and 2 under posts A to J
		__m512i planes13;   // label bits 1 and 3
	};

	[[gnu::always_inline]] static void swap_across(__m512i &planes, __m512i rungs)
	{
		// Bits that differ from their right neighbour across a rung swap:
		// x ^= t ^ t << 1 with t = (x ^ x >> 1) & rungs.
		const __m512i t = _mm512_ternarylogic_epi32(planes, _mm512_srli_epi32(planes, 1), rungs, 0x28);
		planes = _mm512_ternarylogic_epi32(planes, t, _mm512_slli_epi32(t, 1), 0x96);
	}

	template <int row>
	[[gnu::always_inline]] void trace_row(lanes &l) const
	{
		const __m512i at = _mm512_sub_epi32(_mm512_set1_epi32(9 * row), l.fewer);
		const __m512i w = window<row>(l.w0, l.w1, l.w2, at);
		const __m512i first = _mm512_permutex2var_epi32(first_rungs_lo, w, first_rungs_hi);
		const __m512i odd = _mm512_permutex2var_epi32(first_odd_lo, w, first_odd_hi);
		const __m512i last = _mm512_permutexvar_epi32(_mm512_srli_epi32(w, 5), last_rungs);
		// (first | last << odd) & rung_bits
		const __m512i rungs = _mm512_ternarylogic_epi32(first, _mm512_sllv_epi32(last, odd), rung_bits, 0xA8);
		l.fewer = _mm512_add_epi32(l.fewer, _mm512_popcnt_epi32(_mm512_and_si512(rungs, left_of_8)));
		swap_across(l.planes02, rungs);
		swap_across(l.planes13, rungs);
	}

	// Takes every group of sixteen seeds one row down at a time, so that
	// their dependency chains overlap.
	template <std::size_t groups, int... rows>
	[[gnu::always_inline]] void trace_rows(std::integer_sequence<int, rows...>, lanes (&l)[groups]) const
	{
		(
		        [&] {
#pragma GCC unroll 8
			        for (std::size_t g = 0; g < groups; ++g)
				        trace_row<rows>(l[g]);
		        }(),
		        ...);
	}

	// Traces the seeds of a chunk.
	template <std::size_t groups>
	void trace(chunk_words &c) const
	{
		lanes l[groups];
#pragma GCC unroll 8
		for (std::size_t g = 0; g < groups; ++g)
			l[g] = {load(&c.parities[0][16 * g]), load(&c.parities[1][16 * g]), load(&c.parities[2][16 * g]),
			        _mm512_setzero_si512(), _mm512_set1_epi32(0x00F0'02AA), _mm512_set1_epi32(0x0300'00CC)};
		trace_rows(std::make_integer_sequence<int, ladder::row_count>(), l);
#pragma GCC unroll 8
		for (std::size_t g = 0; g < groups; ++g) {
			_mm512_storeu_si512(&c.planes[0][16 * g], l[g].planes02);
			_mm512_storeu_si512(&c.planes[1][16 * g], l[g].planes13);
			_mm512_storeu_si512(&c.fewer_draws[16 * g], l[g].fewer);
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
					index[8 * (4 * b + g) + t] =
					        static_cast<std::uint8_t>((seed >= 16 ? 64 : 0) + 4 * (seed % 16) + byte_in_lane + b);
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
	__m512i unit_bits;
	__m512i totals[ladder::post_count];

	counter()
	        : low_bytes(gather_index(0)), high_bytes(gather_index(2)), by_post(post_index()),
	          unit_bits(_mm512_set1_epi64(static_cast<long long>(0x8040'2010'0804'0201ULL)))
	{
		for (__m512i &total : totals)
			total = _mm512_setzero_si512();
	}

	__m512i masks(__m512i a, __m512i b, const __m512i &index) const
	{
		const __m512i bytes = _mm512_permutex2var_epi8(a, index, b);
		return _mm512_permutexvar_epi8(by_post, _mm512_gf2p8affine_epi64_epi8(unit_bits, bytes, 0));
	}

	template <int start>
	void count_start(const plane_masks &m)
	{
		constexpr int pick = 1 << ((start & 1) * 4 + (start >> 1 & 1) * 2 + (start >> 2 & 1));
		const __m512i low3 = _mm512_ternarylogic_epi32(m.plane[0], m.plane[1], m.plane[2], pick);
		const __m512i all =
		        (start & 8) != 0 ? _mm512_and_si512(low3, m.plane[3]) : _mm512_andnot_si512(m.plane[3], low3);
		totals[start] = _mm512_add_epi32(totals[start], _mm512_popcnt_epi32(all));
	}

	template <int... starts>
	void count_starts(std::integer_sequence<int, starts...>, const plane_masks &plane)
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

} // namespace

tally sweep_avx512(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	tally t;
	const std::uint64_t whole = count - count % chunk;
	if (whole != 0) {
		parity_source parities(first);
		const tracer tr;
		counter counts;
		chunk_words c;
		// Spread the draw counts over a few histograms, so that seeds with
		// the same count do not wait on each other's increments.
		std::array<std::array<std::uint32_t, max_draws + 1>, 4> by_draws{};
		constexpr std::uint64_t block = std::uint64_t{1} << 20; // well below 2^32 / 32 per lane
		for (std::uint64_t at = 0; at < whole;) {
			const std::uint64_t block_start = at;
			const std::uint64_t end = std::min(whole, at + block);
			for (; at < end; at += chunk) {
				parities.take(c.parities, chunk);
				tr.trace<chunk / 16>(c);
				counts.count(c, 0);
				counts.count(c, 32);
				for (std::size_t i = 0; i < chunk; ++i)
					++by_draws[i % 4][max_draws - c.fewer_draws[i]];
			}
			tally part;
			part.seeds = end - block_start;
			counts.fold(part);
			for (auto &h : by_draws) {
				for (std::size_t n = 0; n < h.size(); ++n)
					part.seeds_by_draws[n] += h[n];
				h.fill(0);
			}
			// Tracing only ever swaps labels, so every seed's labels stay
			// a rearrangement; the sums check that nothing went astray.  A
			// block that fails them is swept again seed by seed, which
			// names the first seed at fault.
			const auto block_first = static_cast<std::uint32_t>(first + block_start);
			if (!sums_agree(part))
				part = sweep_portable(block_first, part.seeds, nullptr);
			t.merge(part);
			if (done != nullptr)
				done->fetch_add(part.seeds, std::memory_order_relaxed);
		}
	}
	if (whole != count)
		t.merge(sweep_portable(static_cast<std::uint32_t>(first + whole), count - whole, nullptr));
	if (done != nullptr && whole != count)
		done->fetch_add(count - whole, std::memory_order_relaxed);
	return t;
}

} // namespace odds::kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
