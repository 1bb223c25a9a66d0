#include "output.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace io {

namespace {

#ifdef _WIN32
// In text mode the C runtime writes each newline as a carriage return and a
// line feed, which is what the Windows console expects.
long write_some(int fd, const char *data, std::size_t size) noexcept
{
	return _write(fd, data, static_cast<unsigned int>(size));
}
int close_fd(int fd) noexcept
{
	return _close(fd);
}
#else
long write_some(int fd, const char *data, std::size_t size) noexcept
{
	return ::write(fd, data, size);
}
int close_fd(int fd) noexcept
{
	return ::close(fd);
}
#endif

constexpr int stdout_fd = 1;
constexpr int stderr_fd = 2;

} // namespace

int write_all(int fd, std::string_view bytes) noexcept
{
	while (!bytes.empty()) {
		const long written = write_some(fd, bytes.data(), bytes.size());
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return errno;
		}
		if (written == 0)
			return EIO;
		bytes.remove_prefix(static_cast<std::size_t>(written));
	}
	return 0;
}

int write_and_close_stdout(std::string_view bytes) noexcept
{
	if (const int error = write_all(stdout_fd, bytes); error != 0)
		return error;
	// A close interrupted by a signal has still closed the descriptor on
	// Linux; only another failure means bytes were lost.
	if (close_fd(stdout_fd) != 0 && errno != EINTR)
		return errno;
	return 0;
}

void report_write_error(int error, const char *program) noexcept
{
	std::array<char, 256> line{};
	std::size_t size = 0;
	const auto append = [&](std::string_view text) {
		const std::size_t n = std::min(text.size(), line.size() - 1 - size);
		std::memcpy(line.data() + size, text.data(), n);
		size += n;
	};
	append(program);
	append(": write error: ");
	append(std::strerror(error));
	line[size++] = '\n';
	// Nothing more can be done if standard error fails too.
	write_all(stderr_fd, {line.data(), size});
}

int write_out(std::string_view bytes, const char *program) noexcept
{
	if (const int error = write_and_close_stdout(bytes); error != 0) {
		report_write_error(error, program);
		return 1;
	}
	return 0;
}

} // namespace io
