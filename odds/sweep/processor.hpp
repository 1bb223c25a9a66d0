// What a kernel needs from the processor, written once: the instruction
// sets its file is compiled for, as the compiler's target attribute names
// them, and the same string checked against the running processor.
#ifndef LADDER_ODDS_SWEEP_PROCESSOR_HPP
#define LADDER_ODDS_SWEEP_PROCESSOR_HPP

#include <string_view>

#define LADDER_AVX2_TARGET "avx2"
#define LADDER_AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,gfni"

// Compiles the functions that follow, up to LADDER_TARGET_POP, for the
// given target string.
#define LADDER_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define LADDER_TARGET_PUSH(features)                                                                                   \
	LADDER_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define LADDER_TARGET_POP LADDER_PRAGMA(clang attribute pop)
#else
#define LADDER_TARGET_PUSH(features) LADDER_PRAGMA(GCC push_options) LADDER_PRAGMA(GCC target(features))
#define LADDER_TARGET_POP LADDER_PRAGMA(GCC pop_options)
#endif

namespace odds {

// Whether this processor has every feature of a target string such as
// "avx2" or "avx512f,gfni"; the empty string asks for nothing.  A feature
// this check does not know counts as absent.
bool processor_supports(std::string_view wanted) noexcept;

// Whether the check knows the feature, for the tests.
bool processor_feature_known(std::string_view name) noexcept;

} // namespace odds

#endif
