/*
 * Builds the row sweep with AVX2 enabled, for the compiler to vectorise; call it only where the
 * processor supports AVX2.
 */
#include "avx2.hpp"

#include "processor.hpp"
#include "row_kernel.hpp"

namespace odds {

LADDER_TARGET_PUSH(LADDER_AVX2_TARGET)

tally sweep_avx2(std::uint32_t first, std::uint64_t count, const row_table &table,
                 std::atomic<std::uint64_t> *done) noexcept
{
	return sweep_by_rows(first, count, table, done);
}

LADDER_TARGET_POP

} // namespace odds
