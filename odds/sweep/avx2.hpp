// The portable kernel built for AVX2, which vectorises the additions of the
// parity stream.
#ifndef LADDER_ODDS_SWEEP_AVX2_HPP
#define LADDER_ODDS_SWEEP_AVX2_HPP

#include "rows.hpp"
#include "tally.hpp"

#include <atomic>
#include <cstdint>

namespace odds {

tally sweep_avx2(std::uint32_t first, std::uint64_t count, const row_table &table,
                 std::atomic<std::uint64_t> *done) noexcept;

} // namespace odds

#endif
