// Runs the built ladder-odds itself: its command line, its reports and its
// threads.
#include "broken_rows.hpp"
#include "process.hpp"
#include "scratch.hpp"

#include <odds/command.hpp>
#include <odds/options.hpp>
#include <odds/report.hpp>
#include <odds/sweep/kernels.hpp>
#include <odds/sweep/plain.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_process::run;
using testing_process::stdout_kind;

using testing_scratch::scratch_dir;
using testing_scratch::unprivileged;

TEST(odds_cli, csv_equals_a_plain_loop_over_the_library)
{
	struct range_case {
		const char *from;
		const char *count;
		std::uint32_t first;
		std::uint64_t seeds;
	};
	const range_case cases[] = {
	        {"0", "5000", 0, 5000}, {"0xFFFFF000", "0x1000", 0xFFFFF000U, 0x1000}, // the last seeds
	};
	for (const range_case &c : cases) {
		const auto result =
		        run({LADDER_ODDS_EXE, "--csv", "--from", c.from, "--count", c.count, "--threads", "3"});
		EXPECT_EQ(result.exit_status, 0);
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, odds::csv_report(odds::sweep_plainly(c.first, c.seeds))) << c.from;
	}
}

TEST(odds_cli, default_report_ends_with_the_summary)
{
	const auto result = run({LADDER_ODDS_EXE, "--from", "0xFFFFFFFF"});
	EXPECT_EQ(result.exit_status, 0);
	EXPECT_NE(result.out.find("seeds swept:          1 (4294967295 to 4294967295)\n"), std::string::npos)
	        << result.out;
	EXPECT_NE(result.out.find("invariants:           held on every seed\n"), std::string::npos);
	// Standard error is no terminal here, so no progress is shown.
	EXPECT_EQ(result.err, "");
}

// By default there is one worker for each CPU the program may run on.
TEST(odds_cli, default_threads_follow_cpu_affinity)
{
	const auto result = run({"/usr/bin/taskset", "--cpu-list", "0", LADDER_ODDS_EXE, "--count", "1000"});
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_NE(result.out.find("\nthreads:              1\n"), std::string::npos) << result.out;
}

TEST(odds_cli, bad_input_gives_one_line_and_usage_with_status_2)
{
	const std::vector<std::vector<std::string>> cases = {
	        {"--bogus"},
	        {"--count", "0"},
	        {"--from", "4294967296"},
	        {"--threads", "0"},
	        {"--from", "0xFFFFFFFF", "--count", "2"},
	        {"--count"},
	        {"extra"},
	};
	for (std::vector<std::string> args : cases) {
		args.insert(args.begin(), LADDER_ODDS_EXE);
		const auto result = run(args);
		EXPECT_EQ(result.exit_status, 2) << args[1];
		EXPECT_EQ(result.out, "") << args[1];
		EXPECT_EQ(result.err.rfind("ladder-odds: ", 0), 0U) << result.err;
		const std::size_t first_line_end = result.err.find('\n');
		ASSERT_NE(first_line_end, std::string::npos);
		EXPECT_EQ(result.err.substr(first_line_end + 1), odds::usage) << args[1];
	}
}

// In Korean a refusal comes from the catalogue, still one line and the
// usage.
TEST(odds_cli, korean_messages)
{
	const auto refused = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_ODDS_EXE, "--threads=0"});
	EXPECT_EQ(refused.exit_status, 2);
	EXPECT_TRUE(refused.err.starts_with(
	        "ladder-odds: --threads에는 1~4096 사이의 수를 지정하세요 (받은 값: '0')\n사용법: "))
	        << refused.err;
	const auto help = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_ODDS_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_NE(help.out.find("  -n, --count=N        시드 개수"), std::string::npos) << help.out;
	// The report's words are Korean; its table of counts is the same.
	const auto report = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_ODDS_EXE, "-n", "1000"});
	EXPECT_EQ(report.exit_status, 0) << report.err;
	EXPECT_NE(report.out.find("\n불변식:               모든 시드에서 지켜짐\n"), std::string::npos) << report.out;
	const auto english = run({"/usr/bin/env", "-u", "LANGUAGE", "LC_ALL=C", LADDER_ODDS_EXE, "-n", "1000"});
	const auto table = [](const std::string &text) {
		const std::size_t start = text.find("\n\n") + 2;
		return text.substr(start, text.find("\n\n", start) - start);
	};
	EXPECT_EQ(table(report.out), table(english.out));
}

TEST(odds_cli, help_and_version)
{
	const auto help = run({LADDER_ODDS_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_EQ(help.out.rfind(odds::usage, 0), 0U);
	EXPECT_NE(help.out.find("-j, --threads=N"), std::string::npos);

	const auto version = run({LADDER_ODDS_EXE, "--version"});
	EXPECT_EQ(version.exit_status, 0);
	EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "ladder-odds (ladder) " LADDER_VERSION);

	// Every line of the help fits a 80-column terminal.
	std::size_t line_start = 0;
	for (std::size_t end = 0; (end = help.out.find('\n', line_start)) != std::string::npos; line_start = end + 1)
		EXPECT_LE(end - line_start, 79U) << help.out.substr(line_start, end - line_start);
}

// Every option of the table is in the usage, by its short form where it has
// one, and in the help by its long form.
TEST(odds_cli, usage_and_help_name_every_option)
{
	const auto help = run({LADDER_ODDS_EXE, "--help"});
	const std::string usage(odds::usage);
	for (const option &o : odds::option_table()) {
		const std::string long_form = std::string("--") + o.name;
		const bool has_short = o.val > 0 && o.val < 128 && std::isalpha(o.val) != 0;
		const std::string short_form = has_short ? std::string("-") + static_cast<char>(o.val) : "";
		const bool in_usage = usage.find("[" + (has_short ? short_form : long_form)) != std::string::npos;
		const bool is_help_or_version = o.name == std::string("help") || o.name == std::string("version");
		EXPECT_TRUE(in_usage || is_help_or_version) << long_form << " is not in the usage: " << usage;
		EXPECT_NE(help.out.find(long_form), std::string::npos) << long_form << " is not in --help";
	}
}

TEST(odds_cli, write_failures_give_one_line_and_status_1)
{
	testing_process::expect_write_errors_reported({LADDER_ODDS_EXE, "--count", "10"}, "ladder-odds");
}

// Workers that cannot start are no abort: the sweep runs on those that did,
// and fails with one line only when none did.  A limit on the number of
// tasks of an otherwise unused user decides how many can start.
TEST(odds_cli, workers_that_cannot_start)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers start threads of their own";
#endif
	if (::geteuid() != 0)
		GTEST_SKIP() << "needs a user with no other tasks";
	const scratch_dir dir;
	const unprivileged user(dir, LADDER_ODDS_EXE, 54321);
	const auto some = run(user.command({"--nproc=3"}, {"--count", "100000", "--threads", "8", "--csv"}));
	EXPECT_EQ(some.exit_status, 0) << some.err;
	EXPECT_EQ(some.out, odds::csv_report(odds::sweep_plainly(0, 100000)));
	EXPECT_EQ(some.err.rfind("ladder-odds: swept with 2 of 8 threads;", 0), 0U) << some.err;

	const auto none = run(user.command({"--nproc=1"}, {"--count", "100000", "--threads", "8"}));
	EXPECT_EQ(none.exit_status, 1);
	EXPECT_EQ(none.out, "");
	EXPECT_EQ(none.err, "ladder-odds: cannot start a worker thread: Resource temporarily unavailable\n");
}
// A kernel that meets a seed breaking the invariants fails the run with one
// line naming the lowest such seed, whichever kernel swept it.  The row
// table breaks seed 1, the first from 0 with a row of five rungs: that row's
// rung at post 2 moves to post 1, so post 0 and post 2 end with the same
// label.
TEST(odds_cli, a_failing_seed_is_reported_with_status_1)
{
	constexpr odds::row_table broken = testing_rows::broken_rows();
	for (const odds::kernel &k : odds::all_kernels()) {
		if (!odds::runs_here(k))
			continue;
		SCOPED_TRACE(std::string(k.name));
		std::string kernel(k.name);
		std::string program = "ladder-odds";
		std::string count = "--count=300000";
		std::string kernel_option = "--kernel=" + kernel;
		std::vector<char *> argv = {program.data(), count.data(), kernel_option.data(), nullptr};
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		const int status = odds::run_command(3, argv.data(), broken);
		const std::string out = testing::internal::GetCapturedStdout();
		const std::string err = testing::internal::GetCapturedStderr();
		EXPECT_EQ(status, 1);
		EXPECT_EQ(out, "");
		EXPECT_EQ(err.rfind("ladder-odds: invariant failed on seed 1: the bottom labels ", 0), 0U) << err;
		EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
	}
}

// Under a memory limit the program sweeps with the threads it could start,
// or says in one line that it could not: never an abort.
TEST(odds_cli, memory_limits_give_one_line_and_no_abort)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers reserve more memory than the limits allow";
#endif
	for (const char *limit : {"--as=7000000", "--as=9000000", "--as=12000000", "--as=20000000", "--as=40000000"}) {
		SCOPED_TRACE(limit);
		const auto result =
		        run({"/usr/bin/prlimit", limit, "--", LADDER_ODDS_EXE, "-j", "64", "-n", "100000", "--csv"});
		if (result.exit_status == 127)
			continue; // too little memory to load the program at all
		EXPECT_TRUE(result.exit_status == 0 || result.exit_status == 1)
		        << result.exit_status << ": " << result.err;
		EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
		if (result.exit_status == 0) {
			EXPECT_EQ(result.out, odds::csv_report(odds::sweep_plainly(0, 100000)));
		}
	}
}

} // namespace
