// The portable kernel: seeds traced one at a time through the row table.
// It also sweeps any other kernel's failing block again, seed by seed, to
// name the lowest seed at fault.
#ifndef LADDER_ODDS_SWEEP_PORTABLE_HPP
#define LADDER_ODDS_SWEEP_PORTABLE_HPP

#include "rows.hpp"
#include "tally.hpp"

#include <atomic>
#include <cstdint>

namespace odds {

tally sweep_portable(std::uint32_t first, std::uint64_t count, const row_table &table,
                     std::atomic<std::uint64_t> *done) noexcept;

// The seeds met on the cycle from the state `from` steps after state 0, for
// `length` states, swept one by one.
tally sweep_cycle_one_by_one(std::uint64_t from, std::uint64_t length, const row_table &table) noexcept;

} // namespace odds

#endif
