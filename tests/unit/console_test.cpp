// Runs the built ladder program itself, with standard output on a pipe, on
// /dev/full and closed.
#include "process.hpp"

#include <ladder/ladder.hpp>
#include <picture/picture.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_process::outcome;
using testing_process::run;
using testing_process::stdout_kind;

std::string render(std::time_t seconds)
{
	const std::uint32_t seed = ladder::seed_from_clock(seconds);
	return std::string(ladder::as_bytes(ladder::render_picture(ladder::draw_lottery(seed))));
}

// Runs the program and checks that it drew the ladder of one of the seconds
// during which it ran.
void expect_picture_of_current_second(const std::vector<std::string> &argv)
{
	const std::time_t before = std::time(nullptr);
	const outcome result = run(argv, stdout_kind::pipe);
	const std::time_t after = std::time(nullptr);

	EXPECT_EQ(result.exit_status, 0);
	EXPECT_EQ(result.err, "");
	ASSERT_EQ(result.out.size(), 251U);
	bool matched = false;
	for (std::time_t t = before; t <= after && !matched; ++t)
		matched = result.out == render(t);
	EXPECT_TRUE(matched) << "output is not the ladder of any second from " << before << " to " << after;

	// Twelve lines, the last one without a line end.
	EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 11);
	EXPECT_NE(result.out.back(), '\n');
}

TEST(console, writes_the_ladder_of_the_current_second)
{
	expect_picture_of_current_second({LADDER_EXE});
}

TEST(console, arguments_change_nothing)
{
	expect_picture_of_current_second({LADDER_EXE, "--help"});
	expect_picture_of_current_second({LADDER_EXE, "-x", "", "some words", "--version"});
}

// The picture is bytes, not words for people: the same in any language.
TEST(console, the_language_changes_nothing)
{
	for (const char *language : {"LANGUAGE=ko", "LANGUAGE=ja"}) {
		expect_picture_of_current_second({"/usr/bin/env", language, "LC_ALL=C.UTF-8", LADDER_EXE});
		expect_picture_of_current_second(
		        {"/usr/bin/env", "-u", "LC_ALL", language, "LANG=C.UTF-8", LADDER_EXE});
	}
}

TEST(console, write_failures_give_one_line_and_status_1)
{
	testing_process::expect_write_errors_reported({LADDER_EXE}, "ladder");
}

// The whole picture must reach the system in a single write.
TEST(console, writes_the_picture_in_one_system_call)
{
	if (::access("/usr/bin/strace", X_OK) != 0)
		GTEST_SKIP() << "strace is not installed";
	char log[] = "/tmp/ladder-strace-XXXXXX";
	const int fd = ::mkstemp(log);
	ASSERT_GE(fd, 0);
	::close(fd);

	// LeakSanitizer cannot work under a tracer, so a sanitizer build runs
	// without it here.
	const outcome result = run({"/usr/bin/strace", "-f", "-qq", "-e", "trace=write", "-E",
	                            "ASAN_OPTIONS=detect_leaks=0", "-o", log, LADDER_EXE},
	                           stdout_kind::pipe);
	const int log_fd = ::open(log, O_RDONLY);
	ASSERT_GE(log_fd, 0);
	const std::string trace = testing_process::drain(log_fd);
	::unlink(log);
	if (result.exit_status != 0 && trace.empty())
		GTEST_SKIP() << "strace cannot trace here: " << result.err;

	EXPECT_EQ(result.exit_status, 0);
	EXPECT_EQ(result.out.size(), 251U);
	std::size_t writes = 0;
	for (std::size_t at = trace.find("write("); at != std::string::npos; at = trace.find("write(", at + 1))
		++writes;
	EXPECT_EQ(writes, 1U) << trace;
	EXPECT_NE(trace.find(") = 251"), std::string::npos) << trace;
}

} // namespace
