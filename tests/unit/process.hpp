// Runs a program as a child process with its standard output on a pipe, on
// /dev/full or closed, and collects what it wrote and how it ended.
#ifndef LADDER_TESTS_PROCESS_HPP
#define LADDER_TESTS_PROCESS_HPP

#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_process {

enum class stdout_kind { pipe, dev_full, closed };

struct outcome {
	int exit_status = -1; // 128 + n for a child killed by signal n, as a shell says
	std::string out;
	std::string err;
};

// A child that is running, with the read ends of its output pipes.
struct child {
	pid_t pid = -1;
	int out = -1;
	int err = -1;
};

// Reads a descriptor to its end and closes it.
std::string drain(int fd);

child start(const std::vector<std::string> &argv, stdout_kind kind = stdout_kind::pipe);

// Collects the child's output and waits for it to end.
outcome finish(const child &c);

outcome run(const std::vector<std::string> &argv, stdout_kind kind = stdout_kind::pipe);

// Runs the program with standard output on /dev/full and then closed, and
// expects each time exit status 1 and the single line
// "<program>: write error: <reason>" on standard error.
void expect_write_errors_reported(const std::vector<std::string> &argv, const std::string &program);

} // namespace testing_process

#endif
