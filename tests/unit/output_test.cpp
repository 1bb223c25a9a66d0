// Writing to descriptors: every byte arrives across short and interrupted
// writes, and a failure comes back as its errno.
#include <io/output.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

extern "C" void on_alarm(int /*signal*/)
{
}

// A pipe takes 64 KiB at most before its reader catches up, so a larger
// write is cut short, and a signal caught without SA_RESTART while the
// writer waits interrupts it.
TEST(output, write_all_survives_short_and_interrupted_writes)
{
	int fds[2];
	ASSERT_EQ(::pipe(fds), 0);
	struct sigaction caught {};
	caught.sa_handler = on_alarm;
	struct sigaction old {};
	ASSERT_EQ(::sigaction(SIGALRM, &caught, &old), 0);
	itimerval every_5_ms{{0, 5000}, {0, 5000}};
	ASSERT_EQ(::setitimer(ITIMER_REAL, &every_5_ms, nullptr), 0);

	std::string sent(1 << 20, '\0');
	for (std::size_t i = 0; i < sent.size(); ++i)
		sent[i] = static_cast<char>(i * 7 % 251);
	std::string received;
	std::thread reader([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		char buffer[4096];
		for (ssize_t n = 0; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;)
			if (n > 0)
				received.append(buffer, static_cast<std::size_t>(n));
			else if (errno != EINTR)
				break;
	});
	const int error = io::write_all(fds[1], sent);
	::close(fds[1]);
	reader.join();
	::close(fds[0]);
	itimerval off{};
	::setitimer(ITIMER_REAL, &off, nullptr);
	::sigaction(SIGALRM, &old, nullptr);

	EXPECT_EQ(error, 0) << std::strerror(error);
	EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes arrived";
}

TEST(output, write_all_returns_the_reason_it_failed)
{
	struct failure_case {
		const char *name;
		int (*open_fd)();
		int error;
	};
	const failure_case cases[] = {
	        {"a full device", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); }, ENOSPC},
	        {"a closed descriptor",
	         [] {
		         const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
		         ::close(fd);
		         return fd;
	         },
	         EBADF},
	        {"a file open for reading", [] { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }, EBADF},
	};
	for (const failure_case &c : cases) {
		const int fd = c.open_fd();
		EXPECT_EQ(io::write_all(fd, "picture"), c.error) << c.name;
		::close(fd);
	}
	EXPECT_EQ(io::write_all(1, ""), 0) << "nothing to write is no failure";
}

} // namespace
