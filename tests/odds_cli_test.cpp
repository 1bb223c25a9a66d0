// Runs the built ladder-odds itself.
#include "options.hpp"
#include "process.hpp"
#include "report.hpp"
#include "sweep.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_process::run;
using testing_process::stdout_kind;

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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

TEST(odds_cli, help_and_version)
{
	const auto help = run({LADDER_ODDS_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_EQ(help.out.rfind(odds::usage, 0), 0U);
	EXPECT_NE(help.out.find("--threads N"), std::string::npos);

	const auto version = run({LADDER_ODDS_EXE, "--version"});
	EXPECT_EQ(version.exit_status, 0);
	EXPECT_EQ(version.out, "ladder-odds " LADDER_VERSION "\n");
}

TEST(odds_cli, write_failures_give_one_line_and_status_1)
{
	testing_process::expect_write_errors_reported({LADDER_ODDS_EXE, "--count", "10"}, "ladder-odds");
}

TEST(odds_cli, svg_heat_map_is_written_whole)
{
	char dir[] = "/tmp/ladder-odds-XXXXXX";
	ASSERT_NE(::mkdtemp(dir), nullptr);
	const std::string path = std::string(dir) + "/odds.svg";

	const auto result = run({LADDER_ODDS_EXE, "--from", "7", "--count", "1000", "--csv", "--svg", path});
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(read_file(path), odds::svg_report(odds::sweep_plainly(7, 1000), 7));
	struct stat info {};
	ASSERT_EQ(::stat(path.c_str(), &info), 0);
	const mode_t mask = ::umask(0);
	::umask(mask);
	EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

	// A file that cannot be made is reported before the sweep starts, and
	// nothing is left behind.
	const std::string missing = std::string(dir) + "/no/such/dir/odds.svg";
	const auto failed = run({LADDER_ODDS_EXE, "--count", "10", "--svg", missing});
	EXPECT_EQ(failed.exit_status, 1);
	EXPECT_EQ(failed.out, "");
	EXPECT_EQ(failed.err, "ladder-odds: " + missing + ": No such file or directory\n");

	// With standard output failing, the heat map is still complete.
	::unlink(path.c_str());
	const auto full = run({LADDER_ODDS_EXE, "--count", "10", "--svg", path}, stdout_kind::dev_full);
	EXPECT_EQ(full.exit_status, 1);
	EXPECT_EQ(read_file(path), odds::svg_report(odds::sweep_plainly(0, 10), 0));

	::unlink(path.c_str());
	EXPECT_EQ(::rmdir(dir), 0) << "a temporary file was left behind";
}

} // namespace
