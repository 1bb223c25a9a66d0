// The signals a program must answer while it holds the terminal in modes of
// its own (echo off at a word prompt, keys read one at a time during the
// reveal).  The handler only notes a signal; the program then puts the
// terminal back, and ends or stops as the signal asks.  Continued, it takes
// its modes again and goes on from where it can: the reveal redraws, the
// prompt asks the same question again.  This is how readpassphrase(3)
// does it, and the one way both do it here.
#ifndef LADDER_PLAY_SIGNALS_HPP
#define LADDER_PLAY_SIGNALS_HPP

#include <csignal>
#include <initializer_list>
#include <vector>

namespace play {

// Notes SIGINT, SIGTERM, SIGHUP and SIGQUIT, which end the program, and the
// given others (SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH), for its lifetime, and
// puts the actions it found back when it goes.  A signal that was ignored
// when it came, as for a job started in the background by a shell without
// job control, stays ignored.  One at a time: the notes are the process's.
// They are made without SA_RESTART, so that a wait or a read on the
// terminal returns as soon as a signal is noted.
class noted_signals {
public:
	explicit noted_signals(std::initializer_list<int> others);
	noted_signals(const noted_signals &) = delete;
	noted_signals &operator=(const noted_signals &) = delete;
	noted_signals(noted_signals &&) = delete;
	noted_signals &operator=(noted_signals &&) = delete;
	~noted_signals();

	// The last signal noted that ends the program, or 0.
	[[nodiscard]] static int ending() noexcept;
	// The last stop signal noted, or 0; take_stop() forgets it too.
	[[nodiscard]] static int stopping() noexcept;
	static int take_stop() noexcept;
	// Whether the window changed size since last asked.
	static bool take_resize() noexcept;

	// Waits until the descriptor can be read or a signal is noted; returns
	// false for a signal.  A signal cannot slip in between the look at the
	// notes and the wait: they are blocked until the wait lets them in.
	[[nodiscard]] bool wait_readable(int fd) const noexcept;

private:
	struct kept {
		int signal;
		struct sigaction action;
	};
	std::vector<kept> saved_;
	sigset_t caught_{};
};

// Stops the program as the stop signal would, and returns once a shell
// continues it in the foreground of the terminal on fd: continued in the
// background, it stops again until it is brought to the foreground, as a
// program that touches a terminal it does not own does.  Where SIGTTOU is
// ignored, as by a shell without job control, it goes on at once.
void stop_until_foreground(int signal, int fd);

// Ends the program as the signal would have, once the caller has put the
// terminal back.
[[noreturn]] void end_by(int signal);

// Whether this process group owns the terminal on fd, as a job in the
// foreground does.
bool in_foreground(int fd) noexcept;

} // namespace play

#endif
