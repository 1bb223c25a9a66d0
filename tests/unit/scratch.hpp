// Scratch folders and files for the process-level tests: a folder removed
// with all it holds, what a file holds, and a program run as a user other
// than root.
#ifndef LADDER_TESTS_SCRATCH_HPP
#define LADDER_TESTS_SCRATCH_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testing_scratch {

inline std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder that is removed with everything in it.
class scratch_dir {
public:
	scratch_dir()
	{
		char name[] = "/tmp/ladder-odds-XXXXXX";
		EXPECT_NE(::mkdtemp(name), nullptr);
		path_ = name;
	}
	~scratch_dir() { (void)std::system(("rm -rf '" + path_ + "'").c_str()); }
	scratch_dir(const scratch_dir &) = delete;
	scratch_dir &operator=(const scratch_dir &) = delete;
	scratch_dir(scratch_dir &&) = delete;
	scratch_dir &operator=(scratch_dir &&) = delete;

	[[nodiscard]] std::string operator/(const std::string &name) const { return path_ + "/" + name; }
	[[nodiscard]] const std::string &path() const { return path_; }

	// The names in the folder, sorted, so that a test sees what was left.
	[[nodiscard]] std::vector<std::string> names() const
	{
		std::vector<std::string> found;
		for (const auto &entry : std::filesystem::directory_iterator(path_))
			found.push_back(entry.path().filename().string());
		std::sort(found.begin(), found.end());
		return found;
	}

private:
	std::string path_;
};
inline void write_file(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

inline struct stat status_of(const std::string &path)
{
	struct stat info {};
	EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
	return info;
}
// Runs the program as a user other than root: setpriv when the tests run as
// root, the program itself otherwise.  The program is copied where that
// user can reach it.  Each test takes a user of its own, so that tests
// running side by side never share a user's limits.
class unprivileged {
public:
	unprivileged(const scratch_dir &dir, const std::string &program, uid_t uid) : exe_(dir / "program"), uid_(uid)
	{
		std::filesystem::copy_file(program, exe_);
		::chmod(dir.path().c_str(), 0777);
	}
	[[nodiscard]] uid_t uid() const noexcept { return uid_; }

	[[nodiscard]] std::vector<std::string> command(const std::vector<std::string> &limits,
	                                               const std::vector<std::string> &args) const
	{
		std::vector<std::string> argv;
		if (::geteuid() == 0)
			argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_),
			        "--regid=" + std::to_string(uid_), "--clear-groups"};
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
	uid_t uid_;
};
// Waits until something appears in the folder, for up to ten seconds: the
// new file a program makes before it takes the place of the old one.
inline bool fills(const scratch_dir &dir)
{
	for (int i = 0; i < 1000; ++i) {
		if (!dir.names().empty())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	return false;
}

} // namespace testing_scratch

#endif
