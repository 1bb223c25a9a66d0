/*
 * Sweeps a seed range with a kernel the processor supports, chosen once, on worker threads. sweep
 * sets up one shared_sweep; each worker claims blocks from its atomic counter, runs the kernel on
 * them and merges the results into its own tally. The caller joins the workers and merges their
 * tallies. sums_agree and sweep_plainly give a second check on a kernel's sums.
 */
#include "sweep.hpp"

#include "kernels.hpp"
#include "row_kernel.hpp"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace odds {

namespace kernels {

// Spreads the pair counts over the table.  A nibble past J can come only
// from a seed that broke the invariants, which the tally reports instead.
void fold_pairs(tally &t, const pair_counts &pairs) noexcept
{
	// Entry pairs[k][pair] counts for start left ending under post 2k and start right under post
	// 2k + 1: pair 0x31 at k = 0 adds to counts[1][0] and counts[3][1].
	constexpr std::size_t posts = ladder::post_count;
	for (std::size_t k = 0; k < pairs.size(); ++k) {
		for (std::size_t pair = 0; pair < 256; ++pair) {
			const std::size_t left = pair & 0xFU;
			const std::size_t right = pair >> 4U;
			if (pairs[k][pair] == 0 || left >= posts || right >= posts)
				continue;
			t.counts[left][2 * k] += pairs[k][pair];
			t.counts[right][2 * k + 1] += pairs[k][pair];
		}
	}
}

void note_failure(tally &t, std::uint32_t seed, const outcome &o) noexcept
{
	// Only the first failure reported to a tally is kept.
	if (t.failed)
		return;
	t.failed = true;
	t.failed_seed = seed;
	t.failed_outcome = o;
}

} // namespace kernels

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
		// Bits 0 to 31 of the low half move to bits 31 to 62 and state bit 32, bit 0 of the high
		// half, to bit 63, leaving the low 31 bits zero.
		states_[j] = std::uint64_t{source.low_half()} << 31 | std::uint64_t{source.high_half() & 1U} << 63;
		steps_[j] = (a * ladder::random_source::seed_multiplier) << 31;
	}
}

int tally::fewest_draws() const noexcept
{
	for (std::size_t n = 0; n < seeds_by_draws.size(); ++n)
		if (seeds_by_draws[n] != 0)
			return static_cast<int>(n);
	// An empty tally gives 0 here and in most_draws.
	return 0;
}

int tally::most_draws() const noexcept
{
	for (std::size_t n = seeds_by_draws.size(); n-- > 0;)
		if (seeds_by_draws[n] != 0)
			return static_cast<int>(n);
	return 0;
}

void tally::merge(const tally &other) noexcept
{
	for (std::size_t s = 0; s < counts.size(); ++s)
		for (std::size_t e = 0; e < counts[s].size(); ++e)
			counts[s][e] += other.counts[s][e];
	for (std::size_t n = 0; n < seeds_by_draws.size(); ++n)
		seeds_by_draws[n] += other.seeds_by_draws[n];
	seeds += other.seeds;
	// Blocks are merged in any order: keep the lowest failing seed.
	if (other.failed && (!failed || other.failed_seed < failed_seed)) {
		failed = true;
		failed_seed = other.failed_seed;
		failed_outcome = other.failed_outcome;
	}
}

namespace kernels {

tally sweep_portable(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_by_rows(first, count, done);
}

#if defined(__x86_64__) || defined(__i386__)
// The additions of the parity stream vectorise well with AVX2.
[[gnu::target("avx2")]] tally sweep_avx2(std::uint32_t first, std::uint64_t count,
                                         std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_by_rows(first, count, done);
}
#else
tally sweep_avx2(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_by_rows(first, count, done);
}
#endif

tally sweep_cycle_one_by_one(std::uint64_t from, std::uint64_t length) noexcept
{
	tally t;
	// The state reached `from` steps round the cycle from state 0; the loop then moves one step
	// per state.
	std::uint64_t state = cycle_jump(from).apply(0);
	for (std::uint64_t i = 0; i < length; ++i, state = cycle_step(state))
		if (state < (std::uint64_t{1} << 32))
			t.merge(sweep_portable(seed_of_state(state), 1, nullptr));
	return t;
}

} // namespace kernels

bool runs_here(kernel k) noexcept
{
	switch (k) {
	case kernel::portable:
		return true;
	case kernel::avx2:
#if defined(__x86_64__) || defined(__i386__)
		// Initialising first keeps the check valid even before the runtime's own processor
		// detection, as from a static initialiser.
		__builtin_cpu_init();
		return __builtin_cpu_supports("avx2");
#else
		return false;
#endif
	case kernel::avx512:
		return kernels::avx512_runs_here();
	}
	return false;
}

kernel fastest_kernel() noexcept
{
	// A function-local static: detection runs once, on the first call, even when threads race to
	// it.
	static const kernel fastest = runs_here(kernel::avx512) ? kernel::avx512
	                              : runs_here(kernel::avx2) ? kernel::avx2
	                                                        : kernel::portable;
	return fastest;
}

const char *kernel_name(kernel k) noexcept
{
	switch (k) {
	case kernel::portable:
		return "portable";
	case kernel::avx2:
		return "avx2";
	case kernel::avx512:
		return "avx512";
	}
	return "?";
}

tally sweep_range(kernel k, std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	switch (k) {
	case kernel::avx512:
		return kernels::sweep_avx512(first, count, done);
	case kernel::avx2:
		return kernels::sweep_avx2(first, count, done);
	case kernel::portable:
		break;
	}
	return kernels::sweep_portable(first, count, done);
}

tally sweep_range(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_range(fastest_kernel(), first, count, done);
}

bool sums_agree(const tally &t) noexcept
{
	// A good seed adds one to each start's row and each end's column, so after 3 seeds every sum
	// is 3; two paths ending under one post leave one column over and another short.
	for (std::size_t a = 0; a < t.counts.size(); ++a) {
		std::uint64_t row = 0;
		std::uint64_t column = 0;
		for (std::size_t b = 0; b < t.counts.size(); ++b) {
			row += t.counts[a][b];
			column += t.counts[b][a];
		}
		if (row != t.seeds || column != t.seeds)
			return false;
	}
	std::uint64_t drawn = 0;
	// A seed whose draw count lies outside min_draws to max_draws makes this total fall short.
	for (std::size_t n = min_draws; n <= max_draws; ++n)
		drawn += t.seeds_by_draws[n];
	return drawn == t.seeds;
}

namespace {

// What the workers share: the range, and the next block nobody has taken.
// The whole seed space is swept round the generator's cycle instead, in
// blocks of states rather than of seeds.
struct shared_sweep {
	kernel k = kernel::portable;
	bool round_the_cycle = false;
	std::uint64_t first = 0;
	std::uint64_t count = 0;
	std::uint64_t block = 0;
	// The offset from first of the next unclaimed block, moved only by workers.
	std::atomic<std::uint64_t> next{0};
	std::atomic<std::uint64_t> *done = nullptr;
};

struct worker {
	shared_sweep *shared = nullptr;
	tally part;
	pthread_t thread{};
};

extern "C" void *run_worker(void *arg)
{
	auto &self = *static_cast<worker *>(arg);
	shared_sweep &shared = *self.shared;
	for (;;) {
		// Relaxed order suffices: the counter only hands out distinct offsets, and tallies reach
		// the caller through pthread_join. With count 10 and block 4, claims get 0, 4 and 8 (the
		// last 2 seeds), and later ones see 12 or more and stop.
		const std::uint64_t at = shared.next.fetch_add(shared.block, std::memory_order_relaxed);
		if (at >= shared.count)
			break;
		const std::uint64_t n = std::min(shared.block, shared.count - at);
		if (shared.round_the_cycle)
			self.part.merge(kernels::sweep_avx512_cycle(at, n, shared.done));
		else
			self.part.merge(
			        sweep_range(shared.k, static_cast<std::uint32_t>(shared.first + at), n, shared.done));
	}
	return nullptr;
}

} // namespace

sweep_result sweep(std::uint32_t first, std::uint64_t count, unsigned threads, std::atomic<std::uint64_t> *done,
                   kernel k)
{
	// At least one thread, at most one per seed: 3 seeds on 8 threads start 3, and 0 seeds still
	// start 1.
	threads = static_cast<unsigned>(std::clamp<std::uint64_t>(count, 1, std::max(threads, 1U)));
	// Blocks large enough that starting a block costs nothing, small enough
	// that the threads finish together.
	constexpr std::uint64_t largest_block = std::uint64_t{1} << 22;
	shared_sweep shared;
	shared.k = k;
	shared.first = first;
	shared.count = count;
	// About eight blocks a thread, from 1 to 2^22 seeds: 1000 seeds on 4 threads take blocks of
	// 31; 2^32 seeds on 16 threads would take 2^25, capped to 2^22.
	shared.block = std::clamp<std::uint64_t>(count / (std::uint64_t{threads} * 8), 1, largest_block);
	shared.done = done;
	// Every seed: once round the cycle, which spares the AVX-512 kernel
	// nearly all of its parity arithmetic.
	if (k == kernel::avx512 && first == 0 && count == std::uint64_t{1} << 32) {
		shared.round_the_cycle = true;
		// From here count and block measure states round the cycle, not seeds.
		shared.count = kernels::cycle_length;
		shared.block = 2 * largest_block;
	}

	std::vector<worker> workers(threads);
	sweep_result result;
	result.wanted = threads;
	for (unsigned i = 0; i < threads; ++i) {
		workers[i].shared = &shared;
		if (const int error = ::pthread_create(&workers[i].thread, nullptr, run_worker, &workers[i]);
		    error != 0) {
			result.start_error = error;
			// Threads already started still take every block, so a failure here loses speed, not
			// seeds.
			break;
		}
		++result.workers;
	}
	// The join makes the worker's part visible here, and keeps shared alive until every worker is
	// done.
	for (unsigned i = 0; i < result.workers; ++i) {
		(void)::pthread_join(workers[i].thread, nullptr);
		result.total.merge(workers[i].part);
	}
	return result;
}

unsigned usable_cpus() noexcept
{
	cpu_set_t cpus;
	CPU_ZERO(&cpus);
	if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
		return static_cast<unsigned>(CPU_COUNT(&cpus));
	return std::max(1U, std::thread::hardware_concurrency());
}

tally sweep_plainly(std::uint32_t first, std::uint64_t count) noexcept
{
	tally t;
	std::uint32_t seed = first;
	for (std::uint64_t i = 0; i < count; ++i, ++seed) {
		const ladder::lottery drawn = ladder::draw_lottery(seed);
		for (int q = 0; q < ladder::post_count; ++q) {
			// The distance of the letter under post q from 'A' is the start post of the path
			// ending there.
			const int start = drawn.bottom_labels[static_cast<std::size_t>(q)] - 'A';
			++t.counts[static_cast<std::size_t>(start)][static_cast<std::size_t>(q)];
		}
		++t.seeds_by_draws[static_cast<std::size_t>(drawn.draws)];
		++t.seeds;
	}
	return t;
}

} // namespace odds
