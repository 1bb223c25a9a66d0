/*
 * Holds the sweep kernels built for this platform in one table, portable first and the x86 ones
 * after it, and answers lookups on that table: by name, whether this processor runs one, which
 * runs fastest, and a list of names for messages.
 */
#include "kernels.hpp"

#include "portable.hpp"
#include "processor.hpp"

#if LADDER_X86_KERNELS
#include "avx2.hpp"
#include "avx512.hpp"
#endif

#include <array>
#include <string>

namespace odds {

namespace {

constexpr std::array table = {
        kernel{"portable", "", sweep_portable, nullptr},
#if LADDER_X86_KERNELS
        kernel{"avx2", LADDER_AVX2_TARGET, sweep_avx2, nullptr},
        kernel{"avx512", LADDER_AVX512_TARGET, sweep_avx512, sweep_avx512_cycle},
#endif
};

} // namespace

std::span<const kernel> all_kernels() noexcept
{
	return table;
}

const kernel *find_kernel(std::string_view name) noexcept
{
	for (const kernel &k : table)
		if (k.name == name)
			return &k;
	return nullptr;
}

bool runs_here(const kernel &k) noexcept
{
	return processor_supports(k.needs);
}

const kernel &fastest_kernel() noexcept
{
	// Chosen once, on the first call, and kept for every later call.
	static const kernel &fastest = []() -> const kernel & {
		// Walks down from the last row and stops at index 1, so portable is the fallback with no
		// processor check.
		for (std::size_t i = table.size(); i-- > 1;)
			if (runs_here(table[i]))
				return table[i];
		return table[0];
	}();
	return fastest;
}

std::string kernel_names(std::string_view last_separator)
{
	std::string list;
	for (std::size_t i = 0; i < table.size(); ++i) {
		// Each name after the first gets a separator, and the last gets last_separator; three
		// names give "portable, avx2 or avx512".
		if (i != 0)
			list += i + 1 == table.size() ? last_separator : std::string_view(", ");
		list += table[i].name;
	}
	return list;
}

} // namespace odds
