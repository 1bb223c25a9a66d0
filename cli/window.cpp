/*
 * Asks the terminal behind a descriptor for its columns and lines, when it reports any.
 */
#include "window.hpp"

#include <sys/ioctl.h>

namespace cli {

std::optional<window_size> window_of(int fd) noexcept
{
	winsize size{};
	if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
		return std::nullopt;
	return window_size{size.ws_col, size.ws_row};
}

} // namespace cli
