#include "output_file.hpp"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace odds {

namespace {

// What a signal handler may touch: plain storage, set before it matters.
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
	if (::write(fd, "\r", 1) < 0)
		return;
	while (width > 0) {
		const auto n = static_cast<std::size_t>(width < 512 ? width : 512);
		if (::write(fd, blanks.data(), n) <= 0)
			break;
		width -= static_cast<int>(n);
	}
	if (::write(fd, "\r", 1) < 0)
		return;
}

extern "C" void on_fatal_signal(int signal)
{
	const int saved = errno;
	if (remove_created != 0)
		(void)::unlink(created_path.data());
	clear_progress_line();
	// Die by the same signal, as if it had never been caught: the signal is
	// blocked while this handler runs and arrives as soon as it returns.
	(void)std::signal(signal, SIG_DFL);
	errno = saved;
	(void)std::raise(signal);
}

// Remembers where the file lives, by its real path: if a symlink led to
// it, removing the path would remove the link instead.
void remember_created(const std::string &path) noexcept
{
	std::array<char, PATH_MAX> real{};
	const char *name = ::realpath(path.c_str(), real.data()) != nullptr ? real.data() : path.c_str();
	if (std::strlen(name) >= created_path.size())
		return;
	remove_created = 0;
	std::memcpy(created_path.data(), name, std::strlen(name) + 1);
	remove_created = 1;
}

// With standard output closed, open() would hand out descriptor 1 and the
// report meant for standard output would land in the file.
int above_standard_streams(int fd) noexcept
{
	if (fd < 0 || fd > STDERR_FILENO)
		return fd;
	const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
	const int error = errno;
	(void)::close(fd);
	errno = error;
	return moved;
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

void note_progress_line(int fd, int width) noexcept
{
	progress_width = 0;
	progress_fd = fd;
	progress_width = width;
}

int output_file::open(const std::string &path)
{
	if (path == "-") {
		fd_ = STDOUT_FILENO;
		standard_output_ = true;
		return 0;
	}
	constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
	for (;;) {
		fd_ = above_standard_streams(::open(path.c_str(), flags));
		if (fd_ >= 0)
			return 0;
		if (errno == EINTR)
			continue;
		if (errno != ENOENT)
			return errno;
		// Absent: create it, through a dangling symlink too, as > does.
		// O_EXCL would refuse the symlink, so a file that appears between
		// the two calls is taken as found rather than as created.
		const int fd = above_standard_streams(::open(path.c_str(), flags | O_CREAT, 0666));
		if (fd < 0 && errno == EINTR)
			continue;
		if (fd < 0)
			return errno;
		fd_ = fd;
		created_ = true;
		remember_created(path);
		return 0;
	}
}

int output_file::commit(std::string_view text)
{
	if (fd_ < 0)
		return EBADF;
	int error = 0;
	struct stat info {};
	// Only a regular file has old content to drop; a FIFO or a device is
	// simply written to.
	if (!is_stdout() && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0)
		error = errno;
	while (error == 0 && !text.empty()) {
		const ssize_t n = ::write(fd_, text.data(), text.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			error = n < 0 ? errno : EIO;
		else
			text.remove_prefix(static_cast<std::size_t>(n));
	}
	if (is_stdout()) {
		fd_ = -1;
		return error;
	}
	const int fd = fd_;
	fd_ = -1;
	if (::close(fd) != 0 && error == 0 && errno != EINTR)
		error = errno;
	if (error != 0 && created_)
		discard();
	remove_created = 0;
	return error;
}

void output_file::discard() noexcept
{
	if (created_ && remove_created != 0) {
		(void)::unlink(created_path.data());
		remove_created = 0;
	}
	created_ = false;
}

output_file::~output_file()
{
	if (fd_ < 0 || standard_output_)
		return;
	(void)::close(fd_);
	discard();
}

} // namespace odds
