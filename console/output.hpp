// How the picture leaves the process: one write of every byte to standard
// output, a checked close, and a one-line report when either fails.
#ifndef LADDER_CONSOLE_OUTPUT_HPP
#define LADDER_CONSOLE_OUTPUT_HPP

#include <cstdint>
#include <ctime>
#include <string_view>

namespace console {

// The clock's seconds become the seed modulo 2^32, so a clock that fails
// with -1 seeds with 0xFFFFFFFF.
constexpr std::uint32_t seed_from_clock(std::time_t seconds) noexcept
{
	return static_cast<std::uint32_t>(seconds);
}

// Writes all of bytes to standard output and closes it, so that a failure
// of the final close is seen too.  Returns 0, or the errno of the failure.
int write_and_close_stdout(std::string_view bytes) noexcept;

// Puts "<program>: write error: <reason>" on standard error as one line.
void report_write_error(int error, const char *program = "ladder") noexcept;

} // namespace console

#endif
