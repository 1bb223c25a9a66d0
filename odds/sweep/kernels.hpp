// The table of sweep kernels: every way to sweep seeds, each giving the
// same tally.  Adding a kernel is a row here and a file of its own.
#ifndef LADDER_ODDS_SWEEP_KERNELS_HPP
#define LADDER_ODDS_SWEEP_KERNELS_HPP

#include "rows.hpp"
#include "tally.hpp"

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

namespace odds {

// Sweeps count seeds from first.  It adds to done a block at a time, so
// that another thread can show progress.
using range_sweep = tally (*)(std::uint32_t first, std::uint64_t count, const row_table &table,
                              std::atomic<std::uint64_t> *done) noexcept;

// Sweeps the seeds met on the generator's cycle from the state `from` steps
// after state 0, for `length` states.
using cycle_sweep = tally (*)(std::uint64_t from, std::uint64_t length, const row_table &table,
                              std::atomic<std::uint64_t> *done) noexcept;

struct kernel {
	std::string_view name;
	// The processor features it needs, as processor_supports reads them.
	std::string_view needs;
	range_sweep sweep_range = nullptr;
	// The full sweep round the cycle, where the kernel has one.
	cycle_sweep sweep_cycle = nullptr;
};

// Every kernel built for this platform, slowest first.
std::span<const kernel> all_kernels() noexcept;

// The kernel of that name, or none.
const kernel *find_kernel(std::string_view name) noexcept;

// Whether this processor can run the kernel.
bool runs_here(const kernel &k) noexcept;

// The fastest kernel this processor runs: the last one in the table.
const kernel &fastest_kernel() noexcept;

// The names, as "portable, avx2 or avx512", for messages and help, with
// the last two joined by the given words (" or " in English).
std::string kernel_names(std::string_view last_separator = " or ");

} // namespace odds

#endif
