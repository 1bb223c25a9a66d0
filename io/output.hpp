// Writing to file descriptors: every byte or a reason, retried across
// interruptions and short writes.  Every writer in the tree goes through
// write_all, the signal handlers included, so it touches nothing but the
// descriptor and errno.
#ifndef LADDER_IO_OUTPUT_HPP
#define LADDER_IO_OUTPUT_HPP

#include <string_view>

namespace io {

// Writes all of bytes to fd, writing again after a short write or an
// interrupted one.  Returns 0, or the errno of the failure (EIO when the
// descriptor takes nothing).  Async-signal-safe.
int write_all(int fd, std::string_view bytes) noexcept;

// Writes all of bytes to standard output and closes it, so that a failure
// of the final close is seen too.  Returns 0, or the errno of the failure.
int write_and_close_stdout(std::string_view bytes) noexcept;

// Puts "<program>: write error: <reason>" on standard error as one line.
void report_write_error(int error, const char *program) noexcept;

// Writes all of bytes to standard output and closes it, reporting a
// failure as report_write_error does.  Returns the exit status: 0, or 1
// after a failure.
int write_out(std::string_view bytes, const char *program) noexcept;

} // namespace io

#endif
