// The sums drawn the plain way, board by board through the library, which
// every kernel is held to.
#ifndef LADDER_ODDS_SWEEP_PLAIN_HPP
#define LADDER_ODDS_SWEEP_PLAIN_HPP

#include "tally.hpp"

#include <cstdint>

namespace odds {

// Sweeps count seeds from first, drawing each board.
tally sweep_plainly(std::uint32_t first, std::uint64_t count) noexcept;

// Sweeps the seeds met on the cycle from the state `from` steps after state
// 0, for `length` states, drawing each board.
tally sweep_cycle_plainly(std::uint64_t from, std::uint64_t length) noexcept;

} // namespace odds

#endif
