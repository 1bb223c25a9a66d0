// Sweeping a range of seeds on worker threads: the top layer of the sweep
// engine.  The way to sweep is planned once, from the kernel table, before
// any thread starts; the threads then take pieces of the plan in turn until
// none is left.
#ifndef LADDER_ODDS_SWEEP_SWEEP_HPP
#define LADDER_ODDS_SWEEP_SWEEP_HPP

#include "kernels.hpp"
#include "rows.hpp"
#include "tally.hpp"

#include <atomic>
#include <cstdint>

namespace odds {

inline constexpr unsigned max_threads = 4096;
inline constexpr std::uint64_t seed_space = std::uint64_t{1} << 32;

// How a range is covered: a line of positions, seeds from the first or
// states round the generator's cycle, cut into pieces that one function
// sweeps each.
struct sweep_plan {
	using piece_sweep = tally (*)(const sweep_plan &plan, std::uint64_t at, std::uint64_t length,
	                              std::atomic<std::uint64_t> *done);
	piece_sweep sweep_piece = nullptr;
	const kernel *k = nullptr;
	const row_table *table = &ladder_rows;
	std::uint64_t first = 0;  // where the line starts: a seed, or a number of steps round the cycle
	std::uint64_t length = 0; // positions on the line
	std::uint64_t piece = 1;  // positions a thread takes at a time
};

// Plans a sweep of count seeds from first with the kernel over the given
// number of threads: round the cycle when every seed is asked for and the
// kernel has a cycle walk, which spares it nearly all parity arithmetic;
// seed by seed otherwise.
sweep_plan plan_sweep(const kernel &k, std::uint32_t first, std::uint64_t count, unsigned threads,
                      const row_table &table = ladder_rows) noexcept;

// A sweep over worker threads: the merged tally, and how many of the
// workers asked for could start.
struct sweep_result {
	tally total;
	unsigned wanted = 0;  // the threads asked for, at most one per seed
	unsigned workers = 0; // 0: none could start, and nothing was swept
	int start_error = 0;  // why the first worker that could not start did not
};

// Runs the plan on up to the given number of threads, so that the range is
// covered by however many of them could start.
sweep_result run_sweep(const sweep_plan &plan, unsigned threads, std::atomic<std::uint64_t> *done = nullptr) noexcept;

// Plans and runs a sweep.
sweep_result sweep(std::uint32_t first, std::uint64_t count, unsigned threads,
                   std::atomic<std::uint64_t> *done = nullptr, const kernel &k = fastest_kernel(),
                   const row_table &table = ladder_rows) noexcept;

// How many CPUs this process may run on, as nproc counts them.
unsigned usable_cpus() noexcept;

} // namespace odds

#endif
