// The size of the terminal window behind a descriptor, for the progress
// line of ladder-odds and the reveal of ladder-play.
#ifndef LADDER_CLI_WINDOW_HPP
#define LADDER_CLI_WINDOW_HPP

#include <optional>

namespace cli {

struct window_size {
	int columns = 0;
	int lines = 0;
};

// The window's size, or nothing when the descriptor is no terminal or the
// terminal does not say.
std::optional<window_size> window_of(int fd) noexcept;

} // namespace cli

#endif
