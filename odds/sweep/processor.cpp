/*
 * Answers whether the running processor has every feature in a comma-separated target string by
 * looking each name up in a fixed table whose entries query the processor through the compiler's
 * builtin. Off x86 the table is empty, so only the empty string is supported.
 */
#include "processor.hpp"

#include <array>

namespace odds {

namespace {

struct feature {
	std::string_view name;
	bool (*present)() noexcept;
};

// __builtin_cpu_supports takes only a string literal, so each feature it
// is asked about is spelt out once here.
#if defined(__x86_64__) || defined(__i386__)
#define LADDER_FEATURE(name)                                                                                           \
	feature                                                                                                        \
	{                                                                                                              \
		name, []() noexcept {                                                                                  \
			__builtin_cpu_init();                                                                          \
			return __builtin_cpu_supports(name) != 0;                                                      \
		}                                                                                                      \
	}
constexpr std::array features = {
        LADDER_FEATURE("avx2"),        LADDER_FEATURE("avx512f"),         LADDER_FEATURE("avx512bw"),
        LADDER_FEATURE("avx512dq"),    LADDER_FEATURE("avx512vl"),        LADDER_FEATURE("avx512vbmi"),
        LADDER_FEATURE("avx512vbmi2"), LADDER_FEATURE("avx512vpopcntdq"), LADDER_FEATURE("gfni"),
};
#undef LADDER_FEATURE
#else
constexpr std::array<feature, 0> features = {};
#endif

// Linear search by exact name; nullptr for a name not in the table.
const feature *find(std::string_view name) noexcept
{
	// cppcheck-suppress knownEmptyContainer
	for (const feature &f : features)
		if (f.name == name)
			return &f;
	return nullptr;
}

} // namespace

bool processor_supports(std::string_view wanted) noexcept
{
	while (!wanted.empty()) {
		// Each pass checks the name before the next comma, then drops it along with the comma:
		// "avx2,gfni" checks "avx2", then "gfni". An empty name, as in "avx2,,gfni", is not in the
		// table and fails; a trailing comma just ends the loop.
		const std::size_t comma = wanted.find(',');
		const feature *f = find(wanted.substr(0, comma));
		if (f == nullptr || !f->present())
			return false;
		wanted.remove_prefix(comma == std::string_view::npos ? wanted.size() : comma + 1);
	}
	return true;
}

bool processor_feature_known(std::string_view name) noexcept
{
	return find(name) != nullptr;
}

} // namespace odds
