// Runs the built ladder-odds with --svg: where the heat map goes, what is
// refused before the sweep, and what is left when a signal or a limit
// stops the run.
#include "process.hpp"
#include "scratch.hpp"

#include <cli/cli.hpp>
#include <odds/report.hpp>
#include <odds/sweep/plain.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_process::run;
using testing_process::stdout_kind;
using testing_scratch::read_file;
using testing_scratch::scratch_dir;
using testing_scratch::status_of;
using testing_scratch::unprivileged;
using testing_scratch::write_file;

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
		         const mode_t mask = ::umask(0);
		         ::umask(mask);
		         EXPECT_EQ(status_of(d / "odds.svg").st_mode & 07777, 0666 & ~mask);
	         }},
	        {"an existing file keeps its inode and mode",
	         [](const scratch_dir &d) {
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
		         EXPECT_EQ(::symlink("target", (d / "link").c_str()), 0);
		         return d / "link";
	         },
	         [](const scratch_dir &d) {
		         EXPECT_TRUE(S_ISLNK(status_of(d / "link").st_mode));
		         EXPECT_EQ(read_file(d / "target"), expected_svg());
	         }},
	        {"a dangling symlink makes its target",
	         [](const scratch_dir &d) {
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
	std::thread reader([&] { received = read_file(fifo); });
	const auto result = run(odds_args({"--svg", fifo}));
	reader.join();
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(received, expected_svg());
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
		if (c.status != 0) {
			EXPECT_EQ(result.err, "ladder-odds: '" + node + "': " + c.error + "\n");
		}
		EXPECT_EQ(result.out, expected_csv()) << "both outputs are attempted";
		const struct stat info = status_of(node);
		EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.name << " was replaced";
		EXPECT_EQ(info.st_rdev, ::makedev(1, c.minor));
		EXPECT_EQ(dir.names(), std::vector<std::string>{c.name});
	}
}

TEST(odds_output, svg_dash_is_standard_output)
{
	const scratch_dir dir;
	const auto result = run({LADDER_ODDS_EXE, "--from", "7", "--count", "1000", "--svg", "-"});
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(result.out, expected_svg());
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
		EXPECT_EQ(result.err, "ladder-odds: " + cli::quote(c.path) + ": " + c.reason + "\n");
	}
	EXPECT_EQ(dir.names(), std::vector<std::string>{"folder"});
}
TEST(odds_output, read_only_file_is_refused_and_kept)
{
	const scratch_dir dir;
	const unprivileged user(dir, LADDER_ODDS_EXE, 54322);
	const std::string path = dir / "read-only.svg";
	write_file(path, "keep me");
	::chmod(path.c_str(), 0444);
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
	// One run for each signal, side by side.
	constexpr std::array signals = {SIGTERM, SIGINT,  SIGHUP,    SIGPIPE, SIGUSR1,
	                                SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPOLL};
	std::vector<std::unique_ptr<scratch_dir>> dirs;
	std::vector<testing_process::child> children;
	for (std::size_t i = 0; i < signals.size(); ++i) {
		dirs.push_back(std::make_unique<scratch_dir>());
		children.push_back(testing_process::start(
		        {LADDER_ODDS_EXE, "--threads", "1", "--svg", *dirs.back() / "odds.svg"}));
	}
	for (std::size_t i = 0; i < signals.size(); ++i) {
		SCOPED_TRACE(signals[i]);
		EXPECT_TRUE(testing_scratch::fills(*dirs[i])) << "the new file never appeared";
		::kill(children[i].pid, signals[i]);
		const auto result = testing_process::finish(children[i]);
		EXPECT_EQ(result.exit_status, 128 + signals[i]);
		EXPECT_EQ(result.err, "");
		EXPECT_TRUE(dirs[i]->names().empty()) << "left behind: " << dirs[i]->names().front();
	}

	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	const auto child = testing_process::start({"/bin/sh", "-c", R"(trap '' TERM; exec "$0" "$@")", LADDER_ODDS_EXE,
	                                           "--count", "200000", "--threads", "1", "--svg", path});
	ASSERT_TRUE(testing_scratch::fills(dir)) << "the new file never appeared";
	::kill(child.pid, SIGTERM);
	const auto result = testing_process::finish(child);
	EXPECT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(read_file(path), odds::svg_report(odds::sweep_plainly(0, 200000), 0));
}

// A file size limit fails the write instead of killing the program
// mid-file, and the partial file it made is removed.
TEST(odds_output, file_size_limit_leaves_no_partial_file)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	const auto result =
	        run({"/usr/bin/prlimit", "--fsize=1000", "--", LADDER_ODDS_EXE, "--count", "100", "--svg", path});
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.err, "ladder-odds: '" + path + "': File too large\n");
	EXPECT_TRUE(dir.names().empty());
}

// A write in place that could not be undone is not started: the file
// stays as it was, and one line says why.
TEST(odds_output, an_in_place_write_that_cannot_be_undone_is_refused)
{
	if (::geteuid() != 0)
		GTEST_SKIP() << "needs root, to run as another user";
	struct refusal_case {
		const char *name;
		std::size_t old_size; // of the old content, beside another link
		mode_t mode;
		std::vector<std::string> before; // what runs ladder-odds
		const char *reason;
	};
	constexpr uid_t user = 54324;
	const std::vector<std::string> as_user = {"/usr/bin/setpriv", "--reuid=54324", "--regid=54324",
	                                          "--clear-groups"};
	const refusal_case cases[] = {
	        {"old content past the file-size limit",
	         50000,
	         0644,
	         {"/usr/bin/prlimit", "--fsize=10240", "--"},
	         "File too large"},
	        {"new content past the file-size limit",
	         100,
	         0644,
	         {"/usr/bin/prlimit", "--fsize=4096", "--"},
	         "File too large"},
	        {"a file its user may write but not read", 100, 0200, as_user, "Permission denied"},
	};
	for (const refusal_case &c : cases) {
		SCOPED_TRACE(c.name);
		const scratch_dir dir;
		::chmod(dir.path().c_str(), 0755);
		const std::string path = dir / "big.svg";
		const std::string old(c.old_size, 'o');
		write_file(path, old);
		ASSERT_EQ(::chown(path.c_str(), user, user), 0);
		::chmod(path.c_str(), c.mode);
		ASSERT_EQ(::link(path.c_str(), (dir / "other").c_str()), 0);
		std::vector<std::string> command = c.before;
		for (const char *word : {LADDER_ODDS_EXE, "--count", "1000", "--svg"})
			command.emplace_back(word);
		command.push_back(path);
		const auto result = run(command);
		EXPECT_EQ(result.exit_status, 1);
		EXPECT_EQ(result.err, "ladder-odds: '" + path + "': " + c.reason + "\n");
		EXPECT_EQ(read_file(path), old);
		EXPECT_EQ(status_of(path).st_nlink, 2U);
	}
}

// A replaced file keeps its own access rights, whatever default ACL its
// folder has: no ACL where it had none, and its group's write.
TEST(odds_output, a_replaced_file_keeps_its_access_not_the_folders_default)
{
	if (::access("/usr/bin/setfacl", X_OK) != 0)
		GTEST_SKIP() << "needs setfacl (Debian: acl)";
	const scratch_dir dir;
	const std::string path = dir / "r.svg";
	write_file(path, "old map");
	::chmod(path.c_str(), 0660);
	const auto acl = run({"/usr/bin/setfacl", "-d", "-m", "u:1234:rwx", dir.path()});
	if (acl.exit_status != 0)
		GTEST_SKIP() << "this file system takes no ACL: " << acl.err;
	const auto result = run({LADDER_ODDS_EXE, "--count", "1000", "--svg", path});
	ASSERT_EQ(result.exit_status, 0) << result.err;
	EXPECT_TRUE(read_file(path).starts_with("<svg"));
	EXPECT_EQ(status_of(path).st_mode & 07777, 0660U);
	EXPECT_LT(::getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "an ACL it did not have";

	// A file with an access ACL of its own keeps exactly that one.
	ASSERT_EQ(run({"/usr/bin/setfacl", "-m", "u:4321:r,g::rw", path}).exit_status, 0);
	const auto acl_of = [](const std::string &file) {
		std::string value(256, '\0');
		const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", value.data(), value.size());
		value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
		return value;
	};
	const std::string before = acl_of(path);
	ASSERT_FALSE(before.empty());
	const auto again = run({LADDER_ODDS_EXE, "--count", "1000", "--svg", path});
	ASSERT_EQ(again.exit_status, 0) << again.err;
	EXPECT_EQ(acl_of(path), before);
	EXPECT_EQ(status_of(path).st_mode & 07777, 0660U);
}

TEST(odds_output, existing_file_is_kept_when_interrupted)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	write_file(path, "old map");
	const auto child = testing_process::start({LADDER_ODDS_EXE, "--threads", "2", "--svg", path});
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	::kill(child.pid, SIGTERM);
	EXPECT_EQ(testing_process::finish(child).exit_status, 128 + SIGTERM);
	EXPECT_EQ(read_file(path), "old map");
}
// Where the heat map goes, for the fault table below: the path handed to
// --svg and the file that holds the old content.
struct destination {
	const char *name;
	std::string (*arrange)(const scratch_dir &); // returns the path for --svg
	const char *file;                            // the file with the old content, in the folder
	bool in_place;                               // written in place rather than replaced
	uid_t user;                                  // 0: run as root; else as that user
};

const std::string old_map = "the old map\n";

void old_file(const std::string &path, uid_t owner)
{
	write_file(path, old_map);
	::chmod(path.c_str(), 0640);
	if (owner != 0) {
		EXPECT_EQ(::chown(path.c_str(), owner, owner), 0);
	}
}

const destination destinations[] = {
        {"a file with one link",
         [](const scratch_dir &d) {
	         old_file(d / "odds.svg", 0);
	         return d / "odds.svg";
         },
         "odds.svg", false, 0},
        {"a file with two links",
         [](const scratch_dir &d) {
	         old_file(d / "odds.svg", 0);
	         ::link((d / "odds.svg").c_str(), (d / "other-name").c_str());
	         return d / "odds.svg";
         },
         "odds.svg", true, 0},
        {"a symlink into another folder",
         [](const scratch_dir &d) {
	         ::mkdir((d / "maps").c_str(), 0755);
	         old_file(d / "maps/odds.svg", 0);
	         ::symlink("maps/odds.svg", (d / "link.svg").c_str());
	         return d / "link.svg";
         },
         "maps/odds.svg", false, 0},
        {"a file in a folder its user cannot write",
         [](const scratch_dir &d) {
	         ::mkdir((d / "read-only").c_str(), 0755);
	         old_file(d / "read-only/odds.svg", 54323);
	         EXPECT_EQ(::chown((d / "read-only").c_str(), 54323, 54323), 0);
	         ::chmod((d / "read-only").c_str(), 0555);
	         return d / "read-only/odds.svg";
         },
         "read-only/odds.svg", true, 54323},
};

// What stops the run, as a function of the command that runs ladder-odds;
// returns how the run ended.
struct fault {
	const char *name = nullptr;
	testing_process::outcome (*inflict)(const std::vector<std::string> &command, const scratch_dir &dir) = nullptr;
	bool new_map_allowed = false; // the run may have finished its map first
	bool on_a_full_disk = false;
	const char *reason = nullptr; // what the one line must say, where it is known
};

// Puts the scratch folder on a tmpfs of its own, private to this test's
// process and its children, and after the folder is arranged, fills the
// tmpfs to within a few pages.
class small_disk {
public:
	explicit small_disk(const scratch_dir &dir) : dir_(dir)
	{
		static const bool private_mounts =
		        ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
		mounted_ =
		        private_mounts && ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
		EXPECT_TRUE(mounted_) << "cannot mount a tmpfs: " << std::strerror(errno);
	}
	small_disk(const small_disk &) = delete;
	small_disk &operator=(const small_disk &) = delete;
	small_disk(small_disk &&) = delete;
	small_disk &operator=(small_disk &&) = delete;
	~small_disk()
	{
		if (mounted_)
			::umount2(dir_.path().c_str(), MNT_DETACH);
	}

	void fill() const
	{
		struct statvfs space {};
		ASSERT_EQ(::statvfs(dir_.path().c_str(), &space), 0);
		const std::uint64_t free = std::uint64_t{space.f_bavail} * space.f_frsize;
		write_file(dir_ / "filler", std::string(free > 8192 ? free - 8192 : 0, 'f'));
	}

private:
	const scratch_dir &dir_;
	bool mounted_ = false;
};

// Runs the command under strace, which sends it the signal (SIGINT unless
// told) as the first of the given system calls starts; the signal arrives as that call returns.  A
// signal sent from outside while strace held the program could be lost, and
// then the run went on to the end.
testing_process::outcome interrupt_at(const std::vector<std::string> &command, const char *syscalls,
                                      const char *signal = "INT")
{
	std::vector<std::string> argv = {"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e"};
	argv.push_back(std::string("inject=") + syscalls + ":signal=" + signal + ":when=1");
	argv.emplace_back("--");
	argv.insert(argv.end(), command.begin(), command.end());
	return run(argv);
}

testing_process::outcome signal_mid_sweep(const std::vector<std::string> &command, int signal)
{
	auto full = command;
	full.erase(std::find(full.begin(), full.end(), "--count"), full.end());
	const auto child = testing_process::start(full);
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	::kill(child.pid, signal);
	return testing_process::finish(child);
}

const fault faults[] = {
        {"a full disk", [](const std::vector<std::string> &command, const scratch_dir &) { return run(command); },
         false, true, "No space left on device"},
        {"a file size limit",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         std::vector<std::string> argv = {"/usr/bin/prlimit", "--fsize=4096", "--"};
	         argv.insert(argv.end(), command.begin(), command.end());
	         return run(argv);
         },
         false, false, "File too large"},
        {"SIGINT before the write",
         [](const std::vector<std::string> &command, const scratch_dir &) { return signal_mid_sweep(command, SIGINT); },
         false},
        {"SIGUSR1 before the write",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         return signal_mid_sweep(command, SIGUSR1);
         },
         false},
        {"SIGRTMIN before the write",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         return signal_mid_sweep(command, SIGRTMIN);
         },
         false},
        {"SIGRTMAX before the write",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         return signal_mid_sweep(command, SIGRTMAX);
         },
         false},
        {"SIGPWR during the write",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         return interrupt_at(command, "write", "PWR");
         },
         false},
        {"SIGSTKFLT during the write",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         return interrupt_at(command, "write", "STKFLT");
         },
         false},
        // The first write of the run is the map's.
        {"SIGINT during the write",
         [](const std::vector<std::string> &command, const scratch_dir &) { return interrupt_at(command, "write"); },
         false},
        {"SIGINT after the write",
         [](const std::vector<std::string> &command, const scratch_dir &) { return interrupt_at(command, "fsync"); },
         true},
        {"a memory limit",
         [](const std::vector<std::string> &command, const scratch_dir &) {
	         std::vector<std::string> argv = {"/usr/bin/prlimit", "--as=10000000", "--"};
	         argv.insert(argv.end(), command.begin(), command.end());
	         return run(argv);
         },
         false},
};

class every_destination : public testing::TestWithParam<destination> {};

// Whatever stops the run, the old content stays whole (or, past the point
// of no return, the new one is whole), in the same file with the same
// links, mode and owner, and nothing is left beside it.
TEST_P(every_destination, loses_nothing_whatever_stops_the_run)
{
	if (::geteuid() != 0 || ::access("/usr/bin/strace", X_OK) != 0)
		GTEST_SKIP() << "needs root, to run as other users, and strace";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers reserve more memory than the limits allow";
#endif
	const destination &d = GetParam();
	{
		for (const fault &f : faults) {
			SCOPED_TRACE(std::string(d.name) + ", " + f.name);
			const scratch_dir dir;
			std::optional<small_disk> disk;
			if (f.on_a_full_disk)
				disk.emplace(dir);
			const std::string path = d.arrange(dir);
			if (disk)
				disk->fill();
			const std::string file = dir / d.file;
			const std::vector<std::string> before_names = dir.names();
			const struct stat before = status_of(file);
			std::vector<std::string> command = {LADDER_ODDS_EXE, "--threads", "1", "--svg", path,
			                                    "--count",       "10000"};
			if (d.user != 0) {
				::chmod(dir.path().c_str(), 0755);
				command.insert(command.begin(),
				               {"/usr/bin/setpriv", "--reuid=" + std::to_string(d.user),
				                "--regid=" + std::to_string(d.user), "--clear-groups"});
			}
			const testing_process::outcome result = f.inflict(command, dir);

			EXPECT_NE(result.exit_status, 0) << result.err;
			for (const int crash : {SIGSEGV, SIGABRT, SIGBUS, SIGILL, SIGFPE})
				EXPECT_NE(result.exit_status, 128 + crash) << "no abort or crash: " << result.err;
			EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
			if (f.reason != nullptr) {
				EXPECT_NE(result.err.find(f.reason), std::string::npos) << result.err;
			}
			const std::string content = read_file(file);
			const bool new_map = content.rfind("<svg", 0) == 0 && content.ends_with("</svg>\n");
			EXPECT_TRUE(content == old_map || (f.new_map_allowed && new_map)) << content.substr(0, 80);
			const struct stat after = status_of(file);
			if (content == old_map || d.in_place) {
				EXPECT_EQ(after.st_ino, before.st_ino);
			}
			EXPECT_EQ(after.st_nlink, before.st_nlink);
			EXPECT_EQ(after.st_mode, before.st_mode);
			EXPECT_EQ(after.st_uid, before.st_uid);
			EXPECT_EQ(dir.names(), before_names) << "something was left beside it";
			if (d.user != 0) {
				::chmod((dir / "read-only").c_str(), 0755);
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(odds_output, every_destination, testing::ValuesIn(destinations),
                         [](const testing::TestParamInfo<destination> &p) {
	                         std::string name;
	                         for (const char *c = p.param.name; *c != '\0'; ++c)
		                         name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
	                         return name;
                         });

// A file replaced by a new one keeps what the old one had beyond its bytes:
// its extended attributes (where ACLs live too), mode and owner.
TEST(odds_output, a_replaced_file_keeps_its_extended_attributes)
{
	const scratch_dir dir;
	const std::string path = dir / "odds.svg";
	write_file(path, old_map);
	::chmod(path.c_str(), 0604);
	if (::setxattr(path.c_str(), "user.ladder", "kept", 4, 0) != 0)
		GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
	const struct stat before = status_of(path);
	const auto result = run(odds_args({"--svg", path}));
	ASSERT_EQ(result.exit_status, 0) << result.err;
	EXPECT_EQ(read_file(path), expected_svg());
	const struct stat after = status_of(path);
	EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
	EXPECT_EQ(after.st_mode, before.st_mode);
	EXPECT_EQ(after.st_uid, before.st_uid);
	std::array<char, 16> value{};
	EXPECT_EQ(::getxattr(path.c_str(), "user.ladder", value.data(), value.size()), 4);
	EXPECT_EQ(std::string(value.data()), "kept");
	EXPECT_EQ(dir.names(), std::vector<std::string>{"odds.svg"});
}

// A file that is also standard output would hold both reports: refused
// before the sweep, as cat refuses input that is its output.
TEST(odds_output, a_file_that_is_also_standard_output_is_refused)
{
	const scratch_dir dir;
	const std::string path = dir / "out.svg";
	write_file(path, old_map);
	const auto result =
	        run({"/bin/sh", "-c", R"(exec "$0" --count 1000 --svg "$1" >>"$1")", LADDER_ODDS_EXE, path});
	EXPECT_EQ(result.exit_status, 1);
	EXPECT_EQ(result.err, "ladder-odds: " + cli::quote(path) + ": is also standard output\n");
	EXPECT_EQ(read_file(path), old_map);
}

} // namespace
