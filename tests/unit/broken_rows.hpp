// A row table broken on purpose, for the tests of how the kernels and
// ladder-odds report a seed that breaks the invariants.
#ifndef LADDER_TESTS_BROKEN_ROWS_HPP
#define LADDER_TESTS_BROKEN_ROWS_HPP

#include <odds/sweep/rows.hpp>

#include <cstddef>

namespace testing_rows {

// A row table broken as a faulty table maker might break it: every row
// whose first five draws are odd, which holds rungs at posts 0, 2, 4, 6 and
// 8, has its rung at post 2 moved to post 1, overlapping the one at post 0.
// Whatever labels stand at posts 0 to 2, the row leaves the label of post 1
// under both posts 0 and 2, and takes as many draws as before.
constexpr odds::row_table broken_rows()
{
	odds::row_table table = odds::ladder_rows;
	for (std::size_t bits = 0; bits < table.size(); ++bits)
		if ((bits & 31U) == 31U)
			table[bits] = (table[bits] & ~(odds::row_entry{0xF} << 8U)) | odds::row_entry{0xF} << 4U;
	return table;
}

} // namespace testing_rows

#endif
