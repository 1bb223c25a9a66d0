// Runs the built ladder-odds itself.
#include "options.hpp"
#include "process.hpp"
#include "report.hpp"
#include "sweep.hpp"

#include <gtest/gtest.h>

#include <cli.hpp>

#include <algorithm>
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

// A missing or unreadable file gives an empty string, as the stream then yields no bytes.
std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The program's CSV must equal, byte for byte, the report made in this process from a one-thread
// loop, so splitting the seeds among three workers changes nothing.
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
	// Starting at the last seed leaves one seed to sweep, so the default count makes a short run
	// here.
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
	// taskset lets the program run on CPU 0 alone, so one worker is expected.
	const auto result = run({"/usr/bin/taskset", "--cpu-list", "0", LADDER_ODDS_EXE, "--count", "1000"});
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_NE(result.out.find("\nthreads:              1\n"), std::string::npos) << result.out;
}

TEST(odds_cli, bad_input_gives_one_line_and_usage_with_status_2)
{
	// 4294967296 is 2^32, one past the last seed; from 0xFFFFFFFF a count of 2 runs past it; a
	// bare --count lacks its value; extra is an argument that takes no place.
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
		// rfind with position 0 only matches at the start, so this checks a prefix.
		EXPECT_EQ(result.err.rfind("ladder-odds: ", 0), 0U) << result.err;
		const std::size_t first_line_end = result.err.find('\n');
		ASSERT_NE(first_line_end, std::string::npos);
		// Everything after the first line must be exactly the usage text.
		EXPECT_EQ(result.err.substr(first_line_end + 1), odds::usage) << args[1];
	}
}

TEST(odds_cli, help_and_version)
{
	const auto help = run({LADDER_ODDS_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	// The help starts with the same usage text that follows bad input.
	EXPECT_EQ(help.out.rfind(odds::usage, 0), 0U);
	EXPECT_NE(help.out.find("-j, --threads=N"), std::string::npos);

	const auto version = run({LADDER_ODDS_EXE, "--version"});
	EXPECT_EQ(version.exit_status, 0);
	// Only the version's first line is compared.
	EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "ladder-odds (ladder) " LADDER_VERSION);

	// Every line of the help fits a 80-column terminal.
	std::size_t line_start = 0;
	// end - line_start is a line's length without its newline; a last line with no newline is not
	// checked.
	for (std::size_t end = 0; (end = help.out.find('\n', line_start)) != std::string::npos; line_start = end + 1)
		EXPECT_LE(end - line_start, 79U) << help.out.substr(line_start, end - line_start);
}

TEST(odds_cli, write_failures_give_one_line_and_status_1)
{
	// A shared helper runs the program with its output failing and checks the one line and the
	// status.
	testing_process::expect_write_errors_reported({LADDER_ODDS_EXE, "--count", "10"}, "ladder-odds");
}

// A scratch folder that is removed with everything in it.
class scratch_dir {
public:
	// mkdtemp fills in the Xs in place and makes the folder mode 0700.
	scratch_dir()
	{
		char name[] = "/tmp/ladder-odds-XXXXXX";
		EXPECT_NE(::mkdtemp(name), nullptr);
		path_ = name;
	}
	// The path is wrapped in single quotes for the shell, and rm's result is dropped.
	~scratch_dir() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
	// Neither copied nor moved, so only one object ever removes its folder.
	scratch_dir(const scratch_dir &) = delete;
	scratch_dir &operator=(const scratch_dir &) = delete;
	scratch_dir(scratch_dir &&) = delete;
	scratch_dir &operator=(scratch_dir &&) = delete;

	// d / "x" gives the path of x inside the folder.
	[[nodiscard]] std::string operator/(const std::string &name) const { return path_ + "/" + name; }
	[[nodiscard]] const std::string &path() const { return path_; }

	// The names in the folder, sorted, so that a test sees what was left.
	[[nodiscard]] std::vector<std::string> names() const
	{
		std::vector<std::string> found;
		for (const auto &entry : std::filesystem::directory_iterator(path_))
			found.push_back(entry.path().filename().string());
		// Sorted because directory_iterator gives no set order, which keeps comparisons with
		// expected lists stable.
		std::sort(found.begin(), found.end());
		return found;
	}

private:
	std::string path_;
};

void write_file(const std::string &path, const std::string &text)
{
	// The stream is a temporary, so it is flushed and closed at the end of this statement.
	std::ofstream(path, std::ios::binary) << text;
}

// lstat describes a symlink itself rather than what it points to, which the S_ISLNK checks need.
struct stat status_of(const std::string &path)
{
	// Zeroed, so a failed lstat gives all fields zero.
	struct stat info {};
	EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
	return info;
}

// A sweep of 1000 seeds from 7, with its CSV on standard output.
const std::vector<std::string> small_sweep = {"--from", "7", "--count", "1000", "--csv"};

std::vector<std::string> odds_args(std::vector<std::string> extra)
{
	std::vector<std::string> args = {LADDER_ODDS_EXE};
	args.insert(args.end(), small_sweep.begin(), small_sweep.end());
	args.insert(args.end(), extra.begin(), extra.end());
	return args;
}

std::string expected_svg()
{
	// svg_report is given the same first seed, 7, as the program's sweep.
	return odds::svg_report(odds::sweep_plainly(7, 1000), 7);
}

std::string expected_csv()
{
	return odds::csv_report(odds::sweep_plainly(7, 1000));
}

// --svg writes where the path leads, as the shell's > would, and leaves the
// kind of file, its inode, links and mode as they were.
TEST(odds_cli, svg_goes_where_the_path_leads)
{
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
		         // umask can only be read by setting it, so it is set to 0 and put straight back;
		         // a new file's mode is then 0666 less the mask, 0644 under a mask of 022.
		         const mode_t mask = ::umask(0);
		         ::umask(mask);
		         EXPECT_EQ(status_of(d / "odds.svg").st_mode & 07777, 0666 & ~mask);
	         }},
	        {"an existing file keeps its inode and mode",
	         [](const scratch_dir &d) {
		         // Far longer than the SVG, so bytes left over from a write without truncation
		         // would show.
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
		         EXPECT_EQ(info.st_nlink, 2U);
	         }},
	        {"a symlink is followed",
	         [](const scratch_dir &d) {
		         write_file(d / "target", "old");
		         // A relative target, resolved inside the folder, so the write must land in
		         // target.
		         EXPECT_EQ(::symlink("target", (d / "link").c_str()), 0);
		         return d / "link";
	         },
	         [](const scratch_dir &d) {
		         EXPECT_TRUE(S_ISLNK(status_of(d / "link").st_mode));
		         EXPECT_EQ(read_file(d / "target"), expected_svg());
	         }},
	        {"a dangling symlink makes its target",
	         [](const scratch_dir &d) {
		         // The link points to a name that does not exist yet; writing through it must
		         // create made.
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
		// Each case gets a fresh folder, removed when the iteration ends.
		const scratch_dir dir;
		const std::string path = c.arrange(dir);
		const auto result = run(odds_args({"--svg", path}));
		EXPECT_EQ(result.exit_status, 0) << result.err;
		EXPECT_EQ(result.err, "");
		// The CSV on standard output must still be whole beside the SVG.
		EXPECT_EQ(result.out, expected_csv()) << "both outputs are written";
		c.check(dir);
	}
}

TEST(odds_cli, svg_to_a_fifo_reaches_its_reader)
{
	const scratch_dir dir;
	const std::string fifo = dir / "fifo";
	ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
	std::string received;
	// Opening a FIFO to read blocks until a writer opens it and the writer's open blocks likewise,
	// so the reader runs on its own thread while the program runs.
	std::thread reader([&] { received = read_file(fifo); });
	const auto result = run(odds_args({"--svg", fifo}));
	reader.join();
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(received, expected_svg());
	// The FIFO must still be a FIFO, not a file made in its place.
	EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
}

// Device nodes made inside the scratch folder: the same devices as
// /dev/null and /dev/full, which must be written to and never replaced.
TEST(odds_cli, svg_to_a_device_writes_to_it)
{
	// mknod of a character device is refused to other users.
	if (::geteuid() != 0)
		GTEST_SKIP() << "making device nodes needs root";
	struct device_case {
		const char *name;
		unsigned minor;
		int status;
		const char *error;
	};
	// Major 1 with minor 3 is the null device, with minor 7 the full one; only writes to full
	// fail, with ENOSPC.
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
		if (c.status != 0) {
			// The error line names the node's path in single quotes.
			EXPECT_EQ(result.err, "ladder-odds: '" + node + "': " + c.error + "\n");
		}
		EXPECT_EQ(result.out, expected_csv()) << "both outputs are attempted";
		const struct stat info = status_of(node);
		EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.name << " was replaced";
		EXPECT_EQ(info.st_rdev, ::makedev(1, c.minor));
		// Nothing else may be made beside the node, such as a file written first and renamed over
		// it.
		EXPECT_EQ(dir.names(), std::vector<std::string>{c.name});
	}
}

TEST(odds_cli, svg_dash_is_standard_output)
{
	const scratch_dir dir;
	const auto result = run(odds_args({"--svg", "-"}));
	EXPECT_EQ(result.exit_status, 0) << result.err;
	// With --svg -, standard output must hold exactly the SVG.
	EXPECT_EQ(result.out, expected_svg());
	EXPECT_TRUE(dir.names().empty());
}

// What > would refuse is refused before any work: one line, status 1,
// nothing on standard output and nothing made.
TEST(odds_cli, svg_refusals_come_first)
{
	const scratch_dir dir;
	::mkdir((dir / "folder").c_str(), 0755);
	struct refusal_case {
		std::string path;
		const char *reason;
	};
	// A folder, a path under folders that do not exist, a name with a newline, which cli::quote
	// must show as the program does, and one 300-character name, longer than a usual file name
	// limit of 255.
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
		EXPECT_EQ(result.err, "ladder-odds: " + cli::quote(c.path) + ": " + c.reason + "\n");
	}
	// Only the folder made above may be left; no refused path was created.
	EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}

// Runs the program as a user other than root: setpriv when the tests run as
// root, the program itself otherwise.  The program is copied where that
// user can reach it.
class unprivileged {
public:
	// The program is copied into the scratch folder and the folder opened to everyone, so user
	// 54321 can reach and run it.
	explicit unprivileged(const scratch_dir &dir) : exe_(dir / "ladder-odds")
	{
		std::filesystem::copy_file(LADDER_ODDS_EXE, exe_);
		::chmod(dir.path().c_str(), 0777);
	}
	// The same id as the one written into setpriv's arguments below.
	static constexpr uid_t uid = 54321;

	[[nodiscard]] std::vector<std::string> command(const std::vector<std::string> &limits,
	                                               const std::vector<std::string> &args) const
	{
		std::vector<std::string> argv;
		// As root, setpriv switches real and effective user and group to 54321 and drops every
		// supplementary group before the rest runs.
		if (::geteuid() == 0)
			argv = {"/usr/bin/setpriv", "--reuid=54321", "--regid=54321", "--clear-groups"};
		// prlimit sets the limits given and runs what follows its --.
		if (!limits.empty()) {
			argv.emplace_back("/usr/bin/prlimit");
			argv.insert(argv.end(), limits.begin(), limits.end());
			argv.emplace_back("--");
		}
		argv.push_back(exe_);
		argv.insert(argv.end(), args.begin(), args.end());
		if (argv.front().front() != '/')
			argv.front() = exe_;
		return argv;
	}

private:
	std::string exe_;
};

TEST(odds_cli, read_only_file_is_refused_and_kept)
{
	const scratch_dir dir;
	const unprivileged user(dir);
	const std::string path = dir / "read-only.svg";
	write_file(path, "keep me");
	::chmod(path.c_str(), 0444);
	// As root the file is handed to the unprivileged user, so the refusal comes from its read-only
	// mode even though that user owns it.
	if (::geteuid() == 0) {
		ASSERT_EQ(::chown(path.c_str(), unprivileged::uid, unprivileged::uid), 0);
	}
	const auto result = run(user.command({}, {"--svg", path}));
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.out, "");
	// The refusal names the path quoted and comes before any work, leaving the old bytes in place.
	EXPECT_EQ(result.err, "ladder-odds: '" + path + "': Permission denied\n");
	EXPECT_EQ(read_file(path), "keep me");
}

// Workers that cannot start are no abort: the sweep runs on those that did,
// and fails with one line only when none did.  A limit on the number of
// tasks of an otherwise unused user decides how many can start.
TEST(odds_cli, workers_that_cannot_start)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers start threads of their own";
#endif
	// The task limit counts every task of the user, so the user must have none besides the
	// program.
	if (::geteuid() != 0)
		GTEST_SKIP() << "needs a user with no other tasks";
	const scratch_dir dir;
	const unprivileged user(dir);
	// A limit of three tasks holds the main thread and two workers, so 2 of the 8 start and the
	// sweep must still give the plain loop's CSV.
	const auto some = run(user.command({"--nproc=3"}, {"--count", "100000", "--threads", "8", "--csv"}));
	EXPECT_EQ(some.exit_status, 0) << some.err;
	EXPECT_EQ(some.out, odds::csv_report(odds::sweep_plainly(0, 100000)));
	EXPECT_EQ(some.err.rfind("ladder-odds: swept with 2 of 8 threads;", 0), 0U) << some.err;

	// With one task, only the main thread: no worker starts, and thread creation fails with
	// EAGAIN.
	const auto none = run(user.command({"--nproc=1"}, {"--count", "100000", "--threads", "8"}));
	EXPECT_EQ(none.exit_status, 1);
	EXPECT_EQ(none.out, "");
	EXPECT_EQ(none.err, "ladder-odds: cannot start a worker thread: Resource temporarily unavailable\n");
}

// Waits until path exists, for up to ten seconds.
bool appears(const std::string &path)
{
	// 1000 tries 10 milliseconds apart make the ten seconds.
	for (int i = 0; i < 1000; ++i) {
		if (::access(path.c_str(), F_OK) == 0)
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

// Interrupted, the program removes the file it made and dies by the signal;
// a signal it was started with ignored stays ignored.
TEST(odds_cli, interruption_leaves_nothing_behind)
{
	// No --count here, so the whole default sweep would run long; each signal must end it early.
	for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
		const scratch_dir dir;
		const std::string path = dir / "odds.svg";
		const auto child = testing_process::start({LADDER_ODDS_EXE, "--threads", "2", "--svg", path});
		// Once the file exists, 100 milliseconds more let the sweep get under way before the
		// signal.
		ASSERT_TRUE(appears(path));
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		::kill(child.pid, signal);
		const auto result = testing_process::finish(child);
		// 128 plus the signal's number means the program died by that signal rather than exiting.
		EXPECT_EQ(result.exit_status, 128 + signal);
		EXPECT_EQ(result.err, "");
		// The message is built only when the check fails, so front() is only called on a non-empty
		// list.
		EXPECT_TRUE(dir.names().empty()) << "left behind: " << dir.names().front();
	}

	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	// The shell ignores SIGTERM and then execs the program, with $0 set to its path; an ignored
	// signal stays ignored across exec, so the kill below must not stop the run.
	const auto child = testing_process::start({"/bin/sh", "-c", R"(trap '' TERM; exec "$0" "$@")", LADDER_ODDS_EXE,
	                                           "--count", "1000000", "--threads", "1", "--svg", path});
	ASSERT_TRUE(appears(path));
	::kill(child.pid, SIGTERM);
	const auto result = testing_process::finish(child);
	EXPECT_EQ(result.exit_status, 0) << result.err;
	// The run goes on to the end and writes the full SVG for a million seeds from 0.
	EXPECT_EQ(read_file(path), odds::svg_report(odds::sweep_plainly(0, 1000000), 0));
}

// A file size limit fails the write instead of killing the program
// mid-file, and the partial file it made is removed.
TEST(odds_cli, file_size_limit_leaves_no_partial_file)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	// prlimit caps each file the program writes at 1000 bytes, which the SVG of 100 seeds must
	// exceed for the expected error.
	const auto result =
	        run({"/usr/bin/prlimit", "--fsize=1000", "--", LADDER_ODDS_EXE, "--count", "100", "--svg", path});
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.err, "ladder-odds: '" + path + "': File too large\n");
	// The file the program made is gone, and nothing else was left.
	EXPECT_TRUE(dir.names().empty());
}

TEST(odds_cli, existing_file_is_kept_when_interrupted)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	write_file(path, "old map");
	const auto child = testing_process::start({LADDER_ODDS_EXE, "--threads", "2", "--svg", path});
	// 300 milliseconds into a long default sweep, before it can be done.
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	::kill(child.pid, SIGTERM);
	EXPECT_EQ(testing_process::finish(child).exit_status, 128 + SIGTERM);
	// Interrupted, the program must leave the file it found with its old bytes.
	EXPECT_EQ(read_file(path), "old map");
}

} // namespace
