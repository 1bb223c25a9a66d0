#include "signals.hpp"

#include <io/output.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace odds {

namespace {

// What a signal handler may touch: plain storage, each record written
// whole before the flag that arms it is set.
std::array<char, NAME_MAX + 1> temporary_name{};
volatile std::sig_atomic_t temporary_folder = -1;
volatile std::sig_atomic_t remove_temporary = 0;

const char *volatile in_place_content = nullptr;
volatile std::size_t in_place_size = 0;
volatile std::sig_atomic_t in_place_fd = -1;
volatile std::sig_atomic_t restore_in_place = 0;

// The progress thread sets these, and a handler on any thread reads them:
// atomics order the two between threads, which volatile would not.
std::atomic<int> progress_fd{-1};
std::atomic<int> progress_width{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may use only lock-free atomics");

// Whether a signal sent from outside would end the process by default, and
// can be caught: every signal up to SIGRTMAX but those that cannot be
// caught, those whose default is to do nothing, stop or continue, the
// faults of the program itself (left to end it with their core dump), and
// SIGXFSZ, which is ignored so that a write past the file-size limit fails
// with EFBIG instead.  SIGPWR, SIGSTKFLT and the real-time signals are
// among those caught.
bool ends_the_process(int signal) noexcept
{
	switch (signal) {
	case SIGKILL:
	case SIGSTOP:
	case SIGCHLD:
	case SIGCONT:
	case SIGURG:
	case SIGWINCH:
	case SIGTSTP:
	case SIGTTIN:
	case SIGTTOU:
	case SIGSEGV:
	case SIGBUS:
	case SIGILL:
	case SIGFPE:
	case SIGTRAP:
	case SIGSYS:
	case SIGABRT:
	case SIGXFSZ:
		return false;
	default:
		return true;
	}
}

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
	if (remove_temporary != 0)
		(void)::unlinkat(temporary_folder, temporary_name.data(), 0);
	if (restore_in_place != 0)
		(void)put_back(in_place_fd, in_place_content, in_place_size);
	clear_progress_line();
	// Die by the same signal, as if it had never been caught: the signal is
	// blocked while this handler runs and arrives as soon as it returns.
	(void)std::signal(signal, SIG_DFL);
	errno = saved;
	(void)std::raise(signal);
}

} // namespace

sigset_t interruptions() noexcept
{
	sigset_t set{};
	::sigemptyset(&set);
	for (int signal = 1; signal <= SIGRTMAX; ++signal)
		if (ends_the_process(signal))
			::sigaddset(&set, signal);
	return set;
}

void catch_interruptions() noexcept
{
	struct sigaction caught {};
	caught.sa_handler = on_fatal_signal;
	// While the handler cleans up, no other such signal may start it again.
	caught.sa_mask = interruptions();
	for (int signal = 1; signal <= SIGRTMAX; ++signal) {
		struct sigaction old {};
		// The C library keeps a few real-time signals for itself, and
		// refuses them here.
		if (!ends_the_process(signal) || ::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
			continue;
		(void)::sigaction(signal, &caught, nullptr);
	}
	(void)std::signal(SIGXFSZ, SIG_IGN);
}

bool note_temporary(int folder_fd, const char *name) noexcept
{
	const std::size_t length = std::strlen(name);
	if (length >= temporary_name.size())
		return false;
	remove_temporary = 0;
	std::memcpy(temporary_name.data(), name, length + 1);
	temporary_folder = folder_fd;
	remove_temporary = 1;
	return true;
}

void forget_temporary() noexcept
{
	remove_temporary = 0;
}

void note_in_place(int fd, const char *old_content, std::size_t size) noexcept
{
	restore_in_place = 0;
	in_place_fd = fd;
	in_place_content = old_content;
	in_place_size = size;
	restore_in_place = 1;
}

void forget_in_place() noexcept
{
	restore_in_place = 0;
}

void note_progress_line(int fd, int width) noexcept
{
	progress_width = 0;
	progress_fd = fd;
	progress_width = width;
}

int put_back(int fd, const char *old_content, std::size_t size) noexcept
{
	if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
		return errno;
	if (const int error = io::write_all(fd, {old_content, size}); error != 0)
		return error;
	return ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
}

} // namespace odds
