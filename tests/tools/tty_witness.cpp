// Runs a program in the foreground of the terminal it was started on, as a
// job-control shell would, and says how it left the terminal's modes the
// moment it stops or ends, before anything else can mend them.  An
// interactive shell resets the modes itself after a job stops or dies by a
// signal, which would hide a program that never restores them; this
// witness never changes the modes.
//
// Usage: tty_witness PROGRAM [ARG]...
//
// It prints to the terminal:
//   pid=N                              once the program runs
//   stopped; modes kept|modes changed  when the program stops; it then
//                                      waits for one key (or line) and
//                                      continues the program in the
//                                      foreground, or for the key b in the
//                                      background, as fg and bg would
//   continued in the background        after b
//   status=N; modes kept|modes changed; input left=N
//                                      when the program ends (128 + n for a
//                                      signal n, as a shell says, and the
//                                      bytes typed that nobody read); it then
//                                      waits until the terminal goes away,
//                                      so that the terminal still shows the
//                                      cursor as the program left it
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool same_modes(const termios &a, const termios &b)
{
	return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
	       std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

const char *modes_word(const termios &before)
{
	termios now{};
	if (tcgetattr(STDIN_FILENO, &now) != 0)
		return "modes unreadable";
	return same_modes(before, now) ? "modes kept" : "modes changed";
}

[[noreturn]] void fail(const char *what)
{
	std::fprintf(stderr, "tty_witness: %s: %s\n", what, std::strerror(errno));
	_exit(125);
}

// Waits for a key, then continues the stopped program: in the foreground,
// or in the background for the key b.
void continue_on_a_key(pid_t child)
{
	std::array<char, 64> key{};
	const ssize_t got = read(STDIN_FILENO, key.data(), key.size());
	if (got < 0)
		fail("read");
	if (got > 0 && key[0] == 'b') {
		std::printf("continued in the background\n");
		std::fflush(stdout);
	} else {
		tcsetpgrp(STDIN_FILENO, child);
	}
	kill(-child, SIGCONT);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2) {
		std::fputs("usage: tty_witness PROGRAM [ARG]...\n", stderr);
		return 2;
	}
	termios before{};
	if (tcgetattr(STDIN_FILENO, &before) != 0)
		fail("standard input is not a terminal");
	// Handing the terminal back and forth from the background would stop
	// the witness itself.
	std::signal(SIGTTOU, SIG_IGN);
	std::signal(SIGTTIN, SIG_IGN);

	const pid_t child = fork();
	if (child < 0)
		fail("fork");
	if (child == 0) {
		setpgid(0, 0);
		tcsetpgrp(STDIN_FILENO, getpgrp());
		std::signal(SIGTTOU, SIG_DFL);
		std::signal(SIGTTIN, SIG_DFL);
		execvp(argv[1], argv + 1);
		fail(argv[1]);
	}
	// Both sides set the group, so that neither waits on the other.
	setpgid(child, child);
	tcsetpgrp(STDIN_FILENO, child);
	std::printf("pid=%d\n", static_cast<int>(child));
	std::fflush(stdout);

	for (;;) {
		int status = 0;
		if (waitpid(child, &status, WUNTRACED) < 0)
			fail("waitpid");
		const char *modes = modes_word(before);
		tcsetpgrp(STDIN_FILENO, getpgrp());
		if (WIFSTOPPED(status)) {
			std::printf("stopped; %s\n", modes);
			std::fflush(stdout);
			continue_on_a_key(child);
			continue;
		}
		const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
		int unread = 0;
		if (ioctl(STDIN_FILENO, FIONREAD, &unread) != 0)
			unread = -1;
		std::printf("status=%d; %s; input left=%d\n", code, modes, unread);
		std::fflush(stdout);
		pause();
		return 0;
	}
}
