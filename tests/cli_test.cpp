// Runs the built ladder program itself, with standard output on a pipe, on
// /dev/full and closed.
#include "picture.hpp"

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so that the child runs with the test's own environment.
extern char **environ;

namespace {

// Where the child's standard output goes: a pipe the test reads, /dev/full, on which every write
// fails for lack of space, or nowhere, the descriptor being closed.
enum class stdout_kind { pipe, dev_full, closed };

// exit_status stays -1 when the spawn or the wait fails.
struct outcome {
	int exit_status = -1;
	std::string out;
	std::string err;
};

// Reads until end of file or a read error, retrying a read that a signal interrupted, then closes
// fd; end of file comes only once every write end is closed.
std::string drain(int fd)
{
	std::string text;
	char buffer[4096];
	for (;;) {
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

outcome run(const std::vector<std::string> &argv, stdout_kind kind)
{
	int out_pipe[2];
	int err_pipe[2];
	// With close-on-exec the pipes' own descriptors vanish in the child at exec; the copies made
	// onto 1 and 2 by dup2 do not inherit that flag, so the child keeps only those.
	EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
	EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	switch (kind) {
	case stdout_kind::pipe:
		posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
		break;
	case stdout_kind::dev_full:
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
		break;
	case stdout_kind::closed:
		posix_spawn_file_actions_addclose(&actions, 1);
		break;
	}
	// Standard error goes to a pipe whatever becomes of standard output.
	posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);

	pid_t pid = -1;
	// args[0] must be a path, as posix_spawn does not search PATH.
	const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
	// The parent then closes its write ends: drain reads until end of file, which would never come
	// while the parent still held a writer.
	posix_spawn_file_actions_destroy(&actions);
	::close(out_pipe[1]);
	::close(err_pipe[1]);
	EXPECT_EQ(spawned, 0) << argv[0];

	outcome result;
	// Both pipes are read to their end before the wait, so the child exits before waitpid is
	// reached.
	result.out = drain(out_pipe[0]);
	result.err = drain(err_pipe[0]);
	int status = 0;
	if (spawned == 0 && ::waitpid(pid, &status, 0) == pid)
		result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return result;
}

// The picture the program should print at a given second: the seed is the second count cut to 32
// bits.
std::string render(std::time_t seconds)
{
	const auto seed = static_cast<std::uint32_t>(seconds);
	return std::string(console::as_bytes(console::render_picture(ladder::draw_lottery(seed))));
}

// Runs the program and checks that it drew the ladder of one of the seconds
// during which it ran.
void expect_picture_of_current_second(const std::vector<std::string> &argv)
{
	// The run may cross into the next second, so each second from before to after is tried as the
	// seed.
	const std::time_t before = std::time(nullptr);
	const outcome result = run(argv, stdout_kind::pipe);
	const std::time_t after = std::time(nullptr);

	EXPECT_EQ(result.exit_status, 0);
	EXPECT_EQ(result.err, "");
	// An ASSERT, so that back() below is never reached on empty output.
	ASSERT_EQ(result.out.size(), 251U);
	bool matched = false;
	for (std::time_t t = before; t <= after && !matched; ++t)
		matched = result.out == render(t);
	EXPECT_TRUE(matched) << "output is not the ladder of any second from " << before << " to " << after;

	// Twelve lines, the last one without a line end.
	EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 11);
	EXPECT_NE(result.out.back(), '\n');
}

TEST(cli, writes_the_ladder_of_the_current_second)
{
	expect_picture_of_current_second({LADDER_EXE});
}

TEST(cli, arguments_change_nothing)
{
	expect_picture_of_current_second({LADDER_EXE, "--help"});
	// An empty argument and words with spaces must be ignored too.
	expect_picture_of_current_second({LADDER_EXE, "-x", "", "some words", "--version"});
}

TEST(cli, write_failures_give_one_line_and_status_1)
{
	struct failure_case {
		stdout_kind kind;
		const char *message;
	};
	// Each failure gives its own error text: /dev/full's is ENOSPC, a closed descriptor's EBADF.
	for (const failure_case &c : {failure_case{stdout_kind::dev_full, "ladder: write error: No space left on device\n"},
				      failure_case{stdout_kind::closed, "ladder: write error: Bad file descriptor\n"}}) {
		const outcome result = run({LADDER_EXE}, c.kind);
		EXPECT_EQ(result.exit_status, 1) << c.message;
		EXPECT_EQ(result.err, c.message);
	}
}

// The whole picture must reach the system in a single write.
TEST(cli, writes_the_picture_in_one_system_call)
{
	if (::access("/usr/bin/strace", X_OK) != 0)
		GTEST_SKIP() << "strace is not installed";
	// mkstemp makes the file and fills in the Xs; it is closed at once, as strace writes it by
	// name.
	char log[] = "/tmp/ladder-strace-XXXXXX";
	const int fd = ::mkstemp(log);
	ASSERT_GE(fd, 0);
	::close(fd);

	// LeakSanitizer cannot work under a tracer, so a sanitizer build runs
	// without it here.
	const outcome result = run({"/usr/bin/strace", "-f", "-qq", "-e", "trace=write", "-E",
				    "ASAN_OPTIONS=detect_leaks=0", "-o", log, LADDER_EXE},
				   stdout_kind::pipe);
	// -e trace=write records only write calls, -f follows any process the program starts, and -E
	// sets ASAN_OPTIONS in the traced program's environment only.
	const int log_fd = ::open(log, O_RDONLY);
	ASSERT_GE(log_fd, 0);
	const std::string trace = drain(log_fd);
	::unlink(log);
	// Where tracing is not allowed, strace fails and leaves an empty log; that is skipped rather
	// than failed.
	if (result.exit_status != 0 && trace.empty())
		GTEST_SKIP() << "strace cannot trace here: " << result.err;

	EXPECT_EQ(result.exit_status, 0);
	EXPECT_EQ(result.out.size(), 251U);
	std::size_t writes = 0;
	// Each occurrence of "write(" in the log counts as one call, searching on from just past the
	// last one found.
	for (std::size_t at = trace.find("write("); at != std::string::npos; at = trace.find("write(", at + 1))
		++writes;
	EXPECT_EQ(writes, 1U) << trace;
	// The single call must have returned 251, the whole picture.
	EXPECT_NE(trace.find(") = 251"), std::string::npos) << trace;
}

} // namespace
