/*
 * Runs a program under test with posix_spawn, standard error always on a pipe and standard output
 * on a pipe, on /dev/full or closed, then collects both streams and the way the program ended.
 * start hands back the child's pid and the read ends of its pipes. finish reads standard output to
 * its end, then standard error, and only then waits for the child. run chains the two, and
 * expect_write_errors_reported runs the two failing output kinds through run.
 */
#include "process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_process {

std::string drain(int fd)
{
	std::string text;
	char buffer[4096];
	for (;;) {
		// The loop stops at end of file or at a read error, retrying only reads cut short by a
		// signal; either way the descriptor is closed before returning.
		const ssize_t n = ::read(fd, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		text.append(buffer, static_cast<std::size_t>(n));
	}
	::close(fd);
	return text;
}

child start(const std::vector<std::string> &argv, stdout_kind kind)
{
	int out_pipe[2];
	int err_pipe[2];
	// Close-on-exec keeps the original pipe ends out of the child, while dup2 gives descriptors 1
	// and 2 copies without that flag, so the child keeps just those.
	EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
	EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	switch (kind) {
	case stdout_kind::pipe:
		posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
		break;
	case stdout_kind::dev_full:
		// Every write to /dev/full fails with ENOSPC.
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
		break;
	case stdout_kind::closed:
		// With descriptor 1 closed in the child, its writes to standard output fail with EBADF.
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	}
	posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

	// posix_spawn takes char *const[] but does not write through it.
	std::vector<char *> args;
	// One slot more than the arguments for the null that ends the array.
	args.reserve(argv.size() + 1);
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str())); // NOLINT(cppcoreguidelines-pro-type-const-cast)
	args.push_back(nullptr);

	// The child starts with every signal at its default and none blocked,
	// however the test runner was started: a shell that runs it in the
	// background has SIGINT and SIGQUIT ignored, which the child would
	// inherit.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t all;
	sigset_t none;
	sigfillset(&all);
	sigemptyset(&none);
	posix_spawnattr_setsigdefault(&attributes, &all);
	posix_spawnattr_setsigmask(&attributes, &none);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

	pid_t pid = -1;
	// posix_spawn does no PATH search, so argv[0] must be a path; the child gets this process's
	// environment.
	const int spawned = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	::close(out_pipe[1]);
	::close(err_pipe[1]);
	EXPECT_EQ(spawned, 0) << argv[0];

	// A failed spawn yields a child with pid -1, and finish turns that into an outcome with
	// exit_status -1 and no output.
	if (spawned != 0) {
		::close(out_pipe[0]);
		::close(err_pipe[0]);
		return {};
	}
	return {pid, out_pipe[0], err_pipe[0]};
}

outcome finish(const child &c)
{
	outcome result;
	if (c.pid < 0)
		return result;
	result.out = drain(c.out);
	result.err = drain(c.err);
	int status = 0;
	if (::waitpid(c.pid, &status, 0) == c.pid)
		result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return result;
}

outcome run(const std::vector<std::string> &argv, stdout_kind kind)
{
	return finish(start(argv, kind));
}

void expect_write_errors_reported(const std::vector<std::string> &argv, const std::string &program)
{
	struct failure_case {
		stdout_kind kind;
		const char *reason;
	};
	for (const failure_case &c : {failure_case{stdout_kind::dev_full, "No space left on device"},
	                              failure_case{stdout_kind::closed, "Bad file descriptor"}}) {
		const outcome result = run(argv, c.kind);
		EXPECT_EQ(result.exit_status, 1) << c.reason;
		EXPECT_EQ(result.err, program + ": write error: " + c.reason + "\n");
	}
}

} // namespace testing_process
