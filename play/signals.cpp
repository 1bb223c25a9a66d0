#include "signals.hpp"

#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace play {

namespace {

constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t noted_end = 0;
volatile std::sig_atomic_t noted_stop = 0;
volatile std::sig_atomic_t noted_resize = 0;

extern "C" void note_signal(int signal)
{
	switch (signal) {
	case SIGTSTP:
	case SIGTTIN:
	case SIGTTOU:
		noted_stop = signal;
		break;
	case SIGWINCH:
		noted_resize = 1;
		break;
	default:
		noted_end = signal;
		break;
	}
}

// Sets the signal's action to its default and returns the one it had.
struct sigaction take_default(int signal)
{
	struct sigaction plain {};
	plain.sa_handler = SIG_DFL;
	sigemptyset(&plain.sa_mask);
	struct sigaction before {};
	sigaction(signal, &plain, &before);
	return before;
}

} // namespace

noted_signals::noted_signals(std::initializer_list<int> others)
{
	noted_end = 0;
	noted_stop = 0;
	noted_resize = 0;
	struct sigaction action {};
	action.sa_handler = note_signal;
	sigemptyset(&action.sa_mask);
	sigemptyset(&caught_);
	const auto catch_one = [&](int signal) {
		kept &old = saved_.emplace_back(kept{signal, {}});
		sigaction(signal, nullptr, &old.action);
		if (old.action.sa_handler == SIG_IGN)
			return;
		sigaction(signal, &action, nullptr);
		sigaddset(&caught_, signal);
	};
	for (const int signal : ending_signals)
		catch_one(signal);
	for (const int signal : others)
		catch_one(signal);
}

noted_signals::~noted_signals()
{
	for (const kept &old : saved_)
		sigaction(old.signal, &old.action, nullptr);
}

int noted_signals::ending() noexcept
{
	return noted_end;
}

int noted_signals::stopping() noexcept
{
	return noted_stop;
}

int noted_signals::take_stop() noexcept
{
	const int signal = noted_stop;
	noted_stop = 0;
	return signal;
}

bool noted_signals::take_resize() noexcept
{
	const bool resized = noted_resize != 0;
	noted_resize = 0;
	return resized;
}

bool noted_signals::wait_readable(int fd) const noexcept
{
	sigset_t before{};
	sigprocmask(SIG_BLOCK, &caught_, &before);
	bool ready = false;
	if (noted_end == 0 && noted_stop == 0) {
		pollfd input{fd, POLLIN, 0};
		// ppoll lets the signals in only while it waits.
		ready = ppoll(&input, 1, nullptr, &before) > 0;
	}
	sigprocmask(SIG_SETMASK, &before, nullptr);
	return ready && noted_end == 0 && noted_stop == 0;
}

void stop_until_foreground(int signal, int fd)
{
	const struct sigaction ours = take_default(signal);
	// The stop comes here; raise returns when the shell continues the
	// program.
	raise(signal);
	// cppcheck-suppress unreachableCode
	sigaction(signal, &ours, nullptr);
	const struct sigaction before = take_default(SIGTTOU);
	while (before.sa_handler != SIG_IGN && !in_foreground(fd))
		raise(SIGTTOU);
	sigaction(SIGTTOU, &before, nullptr);
}

void end_by(int signal)
{
	take_default(signal);
	sigset_t only{};
	sigemptyset(&only);
	sigaddset(&only, signal);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	raise(signal);
	// A signal whose default is not to end the program ends it all the
	// same, with the status a shell gives for it.
	_exit(128 + signal);
}

bool in_foreground(int fd) noexcept
{
	return tcgetpgrp(fd) == getpgrp();
}

} // namespace play
