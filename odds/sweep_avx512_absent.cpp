// Where there is no AVX-512, its kernel never runs: the dispatcher asks
// first, and a direct call sweeps with the portable kernel.
#include "kernels.hpp"

namespace odds::kernels {

bool avx512_runs_here() noexcept
{
	return false;
}

tally sweep_avx512(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_portable(first, count, done);
}

tally sweep_avx512_cycle(std::uint64_t from, std::uint64_t length, std::atomic<std::uint64_t> *done) noexcept
{
	tally t = sweep_cycle_one_by_one(from, length);
	if (done != nullptr)
		done->fetch_add(t.seeds, std::memory_order_relaxed);
	return t;
}

} // namespace odds::kernels
