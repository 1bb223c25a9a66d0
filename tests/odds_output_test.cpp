// Runs the built ladder-odds with --svg: where the heat map goes, what is
// refused before the sweep, and what is left when a signal or a limit
// stops the run.
#include "process.hpp"
#include "scratch.hpp"

#include <cli/cli.hpp>
#include <odds/report.hpp>
#include <odds/sweep/plain.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_process::run;
using testing_process::stdout_kind;
using testing_scratch::appears;
using testing_scratch::read_file;
using testing_scratch::scratch_dir;
using testing_scratch::status_of;
using testing_scratch::unprivileged;
using testing_scratch::write_file;

// A sweep of 1000 values from 7 with CSV output, small enough to finish at once and to be
// recomputed in the test process.
const std::vector<std::string> small_sweep = {"--from", "7", "--count", "1000", "--csv"};

// The executable comes first, then the small sweep, then the case's own arguments, so every run
// sweeps the range that expected_svg and expected_csv recompute.
std::vector<std::string> odds_args(std::vector<std::string> extra)
{
	std::vector<std::string> args = {LADDER_ODDS_EXE};
	args.insert(args.end(), small_sweep.begin(), small_sweep.end());
	args.insert(args.end(), extra.begin(), extra.end());
	return args;
}

std::string expected_svg()
{
	// The expected map is recomputed here with sweep_plainly, and 7 is passed again as the start,
	// so the program's output is compared with the library rather than with a stored file.
	return odds::svg_report(odds::sweep_plainly(7, 1000), 7);
}

std::string expected_csv()
{
	return odds::csv_report(odds::sweep_plainly(7, 1000));
}
// --svg writes where the path leads, as the shell's > would, and leaves the
// kind of file, its inode, links and mode as they were.
TEST(odds_output, svg_goes_where_the_path_leads)
{
	// arrange and check are lambdas without captures turned into function pointers, and each case
	// gets a fresh scratch_dir.
	struct file_case {
		const char *name;
		// Sets up the folder; returns the path to hand to --svg.
		std::string (*arrange)(const scratch_dir &);
		// Checks the folder after a successful run.
		void (*check)(const scratch_dir &);
	};
	const file_case cases[] = {
	        {"a new file", [](const scratch_dir &d) { return d / "odds.svg"; },
	         [](const scratch_dir &d) {
		         EXPECT_EQ(read_file(d / "odds.svg"), expected_svg());
		         // The umask can only be read by setting it, so it is set to 0 and restored at
		         // once; with umask 022 a new file must get 0644.
		         const mode_t mask = ::umask(0);
		         ::umask(mask);
		         EXPECT_EQ(status_of(d / "odds.svg").st_mode & 07777, 0666 & ~mask);
	         }},
	        {"an existing file keeps its inode and mode",
	         [](const scratch_dir &d) {
		         // Long old content shows whether the write truncates, and mode 0604 with a second
		         // hard link shows whether the same inode is rewritten rather than replaced.
		         write_file(d / "odds.svg", std::string(100000, 'x'));
		         ::chmod((d / "odds.svg").c_str(), 0604);
		         ::link((d / "odds.svg").c_str(), (d / "other-name").c_str());
		         return d / "odds.svg";
	         },
	         [](const scratch_dir &d) {
		         EXPECT_EQ(read_file(d / "odds.svg"), expected_svg());
		         EXPECT_EQ(read_file(d / "other-name"), expected_svg()) << "the hard link is broken";
		         const struct stat info = status_of(d / "odds.svg");
		         EXPECT_EQ(info.st_mode & 07777, 0604U);
		         // A link count of 2 means both names still share one inode.
		         EXPECT_EQ(info.st_nlink, 2U);
	         }},
	        {"a symlink is followed",
	         [](const scratch_dir &d) {
		         write_file(d / "target", "old");
		         // The relative target resolves inside the folder that holds the link.
		         EXPECT_EQ(::symlink("target", (d / "link").c_str()), 0);
		         return d / "link";
	         },
	         [](const scratch_dir &d) {
		         // status_of must not follow links, or this check could not pass; the link has to
		         // stay a link.
		         EXPECT_TRUE(S_ISLNK(status_of(d / "link").st_mode));
		         EXPECT_EQ(read_file(d / "target"), expected_svg());
	         }},
	        {"a dangling symlink makes its target",
	         [](const scratch_dir &d) {
		         // The link points to a name that does not exist yet, so the program has to create
		         // "made" through the link rather than put a file in the link's place.
		         EXPECT_EQ(::symlink("made", (d / "link").c_str()), 0);
		         return d / "link";
	         },
	         [](const scratch_dir &d) {
		         EXPECT_TRUE(S_ISLNK(status_of(d / "link").st_mode));
		         EXPECT_EQ(read_file(d / "made"), expected_svg());
	         }},
	};
	for (const file_case &c : cases) {
		SCOPED_TRACE(c.name);
		const scratch_dir dir;
		const std::string path = c.arrange(dir);
		const auto result = run(odds_args({"--svg", path}));
		EXPECT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, expected_csv()) << "both outputs are written";
		c.check(dir);
	}
}

TEST(odds_output, svg_to_a_fifo_reaches_its_reader)
{
	const scratch_dir dir;
	const std::string fifo = dir / "fifo";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	std::string received;
	// Opening a FIFO for reading blocks until a writer opens it, so the reader runs on its own
	// thread while run waits for the program; otherwise neither side could open.
	std::thread reader([&] { received = read_file(fifo); });
	const auto result = run(odds_args({"--svg", fifo}));
	reader.join();
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(received, expected_svg());
	// The FIFO must still be a FIFO afterwards and not a regular file put in its place.
	EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
}

// Device nodes made inside the scratch folder: the same devices as
// /dev/null and /dev/full, which must be written to and never replaced.
TEST(odds_output, svg_to_a_device_writes_to_it)
{
	if (::geteuid() != 0)
		GTEST_SKIP() << "making device nodes needs root";
	struct device_case {
		const char *name;
		unsigned minor;
		int status;
		const char *error;
	};
	const device_case cases[] = {
	        {"null", 3, 0, ""},
	        {"full", 7, 1, "No space left on device"},
	};
	for (const device_case &c : cases) {
		const scratch_dir dir;
		const std::string node = dir / c.name;
		ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, c.minor)), 0);
		const auto result = run(odds_args({"--svg", node}));
		EXPECT_EQ(result.exit_status, c.status) << c.name;
		// The error line is checked only for the failing device.
		if (c.status != 0) {
			EXPECT_EQ(result.err, "ladder-odds: '" + node + "': " + c.error + "\n");
		}
		// The CSV still reaches standard output even when the SVG write fails.
		EXPECT_EQ(result.out, expected_csv()) << "both outputs are attempted";
		const struct stat info = status_of(node);
		EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.name << " was replaced";
		EXPECT_EQ(info.st_rdev, ::makedev(1, c.minor));
		// Nothing temporary is left beside the node.
		EXPECT_EQ(dir.names(), std::vector<std::string>{c.name});
	}
}

TEST(odds_output, svg_dash_is_standard_output)
{
	const scratch_dir dir;
	const auto result = run(odds_args({"--svg", "-"}));
	EXPECT_EQ(result.exit_status, 0) << result.err;
	// With "-", standard output carries the map alone, and the CSV is not written there.
	EXPECT_EQ(result.out, expected_svg());
	// No file named "-" is made.
	EXPECT_TRUE(dir.names().empty());
}

// What > would refuse is refused before any work: one line, status 1,
// nothing on standard output and nothing made.
TEST(odds_output, svg_refusals_come_first)
{
	const scratch_dir dir;
	::mkdir((dir / "folder").c_str(), 0755);
	struct refusal_case {
		std::string path;
		const char *reason;
	};
	const refusal_case cases[] = {
	        {dir / "folder", "Is a directory"},
	        {dir / "no/such/folder/odds.svg", "No such file or directory"},
	        {dir / "name\nwith a newline/x", "No such file or directory"},
	        {dir / std::string(300, 'n'), "File name too long"},
	};
	for (const refusal_case &c : cases) {
		// Without the refusal this would sweep for a long while.
		const auto result = run({LADDER_ODDS_EXE, "--svg", c.path});
		EXPECT_EQ(result.exit_status, 1) << c.path;
		EXPECT_EQ(result.out, "");
		// cli::quote is used because the name with a newline may be quoted differently from the
		// plain single quotes used elsewhere.
		EXPECT_EQ(result.err, "ladder-odds: " + cli::quote(c.path) + ": " + c.reason + "\n");
	}
	// Only the folder remains, so no refusal created anything.
	EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}
TEST(odds_output, read_only_file_is_refused_and_kept)
{
	const scratch_dir dir;
	const unprivileged user(dir, LADDER_ODDS_EXE, 54322);
	const std::string path = dir / "read-only.svg";
	write_file(path, "keep me");
	::chmod(path.c_str(), 0444);
	// Under root, file modes would not block the write, so the file is handed to the unprivileged
	// user, whose owner bits allow reading only.
	if (::geteuid() == 0) {
		ASSERT_EQ(::chown(path.c_str(), user.uid(), user.uid()), 0);
	}
	const auto result = run(user.command({}, {"--svg", path}));
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.err, "ladder-odds: '" + path + "': Permission denied\n");
	EXPECT_EQ(read_file(path), "keep me");
}
// Interrupted, the program removes the file it made and dies by the signal;
// a signal it was started with ignored stays ignored.
TEST(odds_output, interruption_leaves_nothing_behind)
{
	for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
		const scratch_dir dir;
		const std::string path = dir / "odds.svg";
		// The default sweep on two threads runs long enough to be interrupted.
		const auto child = testing_process::start({LADDER_ODDS_EXE, "--threads", "2", "--svg", path});
		// Waiting for the file makes sure the signal comes after the program has made it.
		ASSERT_TRUE(appears(path));
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		::kill(child.pid, signal);
		const auto result = testing_process::finish(child);
		// A death by signal n shows as 128 + n; for SIGTERM (15) that is 143.
		EXPECT_EQ(result.exit_status, 128 + signal);
		EXPECT_EQ(result.err, "");
		EXPECT_TRUE(dir.names().empty()) << "left behind: " << dir.names().front();
	}

	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	// The shell marks TERM as ignored and then execs the program with "$0" as its path, so the
	// program starts with that disposition inherited.
	const auto child = testing_process::start({"/bin/sh", "-c", R"(trap '' TERM; exec "$0" "$@")", LADDER_ODDS_EXE,
	                                           "--count", "1000000", "--threads", "1", "--svg", path});
	ASSERT_TRUE(appears(path));
	::kill(child.pid, SIGTERM);
	const auto result = testing_process::finish(child);
	EXPECT_EQ(result.exit_status, 0) << result.err;
	// Without --from the sweep starts at 0, as the expected map shows; ignoring TERM, the program
	// finishes the whole sweep.
	EXPECT_EQ(read_file(path), odds::svg_report(odds::sweep_plainly(0, 1000000), 0));
}

// A file size limit fails the write instead of killing the program
// mid-file, and the partial file it made is removed.
TEST(odds_output, file_size_limit_leaves_no_partial_file)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	// Writing past the 1000-byte limit would by default kill the process with SIGXFSZ, but the
	// expected "File too large" line shows that the write fails instead.
	const auto result =
	        run({"/usr/bin/prlimit", "--fsize=1000", "--", LADDER_ODDS_EXE, "--count", "100", "--svg", path});
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.err, "ladder-odds: '" + path + "': File too large\n");
	EXPECT_TRUE(dir.names().empty());
}

TEST(odds_output, existing_file_is_kept_when_interrupted)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	write_file(path, "old map");
	const auto child = testing_process::start({LADDER_ODDS_EXE, "--threads", "2", "--svg", path});
	// The file exists already, so there is nothing to wait for and a fixed pause lets the sweep
	// begin.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	::kill(child.pid, SIGTERM);
	EXPECT_EQ(testing_process::finish(child).exit_status, 128 + SIGTERM);
	// After an interrupted run, the old file must still hold its old bytes.
	EXPECT_EQ(read_file(path), "old map");
}
} // namespace
