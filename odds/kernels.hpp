// The sweep kernels one by one, for the dispatcher in sweep.cpp and the
// tests that hold each of them to the plain loop.
#ifndef LADDER_ODDS_KERNELS_HPP
#define LADDER_ODDS_KERNELS_HPP

#include "sweep.hpp"

namespace odds::kernels {

// Traces seeds one at a time through the row table, four side by side.
tally sweep_portable(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;

// The same, built for AVX2, which vectorises the parity additions.
tally sweep_avx2(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;

// Sixteen seeds to a register; needs AVX-512 F, BW, DQ, VBMI, VBMI2,
// VPOPCNTDQ and GFNI.
tally sweep_avx512(std::uint32_t first, std::uint64_t count, std::atomic<std::uint64_t> *done) noexcept;
bool avx512_runs_here() noexcept;

} // namespace odds::kernels

#endif
