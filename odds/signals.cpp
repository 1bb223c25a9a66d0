#include "signals.hpp"

#include <io/output.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

namespace odds {

namespace {

// The path of a file this run created, and whether it is still to be
// removed; the terminal and width of a progress line on screen.
std::array<char, PATH_MAX> created_path{};
volatile std::sig_atomic_t remove_created = 0;
volatile std::sig_atomic_t progress_fd = -1;
volatile std::sig_atomic_t progress_width = 0;

constexpr std::array<int, 5> fatal_signals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

void clear_progress_line() noexcept
{
	static constexpr std::array<char, 512> blanks = [] {
		std::array<char, 512> b{};
		b.fill(' ');
		return b;
	}();
	const int fd = progress_fd;
	int width = progress_width;
	if (fd < 0 || width <= 0)
		return;
	if (io::write_all(fd, "\r") != 0)
		return;
	for (; width > 0; width -= static_cast<int>(blanks.size()))
		if (io::write_all(fd, {blanks.data(), std::min(static_cast<std::size_t>(width), blanks.size())}) != 0)
			return;
	io::write_all(fd, "\r");
}

extern "C" void on_fatal_signal(int signal)
{
	const int saved = errno;
	remove_created_file();
	clear_progress_line();
	// Die by the same signal, as if it had never been caught: the signal is
	// blocked while this handler runs and arrives as soon as it returns.
	(void)std::signal(signal, SIG_DFL);
	errno = saved;
	(void)std::raise(signal);
}

} // namespace

void catch_interruptions() noexcept
{
	for (const int signal : fatal_signals) {
		struct sigaction old {};
		if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
			continue;
		struct sigaction caught {};
		caught.sa_handler = on_fatal_signal;
		::sigemptyset(&caught.sa_mask);
		for (const int other : fatal_signals)
			::sigaddset(&caught.sa_mask, other);
		(void)::sigaction(signal, &caught, nullptr);
	}
	(void)std::signal(SIGXFSZ, SIG_IGN);
}

void note_created_file(const std::string &path) noexcept
{
	std::array<char, PATH_MAX> real{};
	const char *name = ::realpath(path.c_str(), real.data()) != nullptr ? real.data() : path.c_str();
	if (std::strlen(name) >= created_path.size())
		return;
	remove_created = 0;
	std::memcpy(created_path.data(), name, std::strlen(name) + 1);
	remove_created = 1;
}

void forget_created_file() noexcept
{
	remove_created = 0;
}

void remove_created_file() noexcept
{
	if (remove_created != 0) {
		(void)::unlink(created_path.data());
		remove_created = 0;
	}
}

void note_progress_line(int fd, int width) noexcept
{
	progress_width = 0;
	progress_fd = fd;
	progress_width = width;
}

} // namespace odds
