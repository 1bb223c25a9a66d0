// The progress line: its text at every width, and what a terminal receives.
#include <odds/progress.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(progress, text_fits_every_width)
{
	for (int columns = 0; columns <= 120; ++columns) {
		for (const double part : {0.0, 0.123, 1.0}) {
			const std::string text = odds::progress_text(part, part > 0 ? 98765 : -1, columns);
			EXPECT_LE(static_cast<int>(text.size()), std::max(columns - 3, 0)) << columns;
			EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
		}
	}
}

TEST(progress, text_shows_bar_and_figures)
{
	struct text_case {
		double part;
		double left;
		int columns;
		const char *text;
	};
	const text_case cases[] = {
	        // 40 columns leave 37 for the line: 18 of figures, 2 of
	        // brackets and a bar of 17, half of it filled.
	        {0.5, 12.2, 40, "[########.........]  50.0%  13 s left"},
	        {0.0, -1, 30, "[..................]   0.0%"},
	        {1.0, 0, 20, "100.0%  0 s left"}, // too narrow for a bar
	        {0.25, 7, 8, " 25.0"},
	        {0.25, 7, 4, " "},
	        {0.25, 7, 3, ""},
	};
	for (const text_case &c : cases)
		EXPECT_EQ(odds::progress_text(c.part, c.left, c.columns), c.text) << c.columns;
}

// Reads what the terminal side has received so far.
std::string read_available(int fd)
{
	std::string text;
	char buffer[4096];
	for (;;) {
		const ssize_t n = ::read(fd, buffer, sizeof buffer);
		if (n <= 0)
			break;
		text.append(buffer, static_cast<std::size_t>(n));
	}
	return text;
}

TEST(progress, terminal_line_never_wraps_and_is_cleared)
{
	int master = -1;
	int terminal = -1;
	winsize size{};
	size.ws_col = 40;
	size.ws_row = 24;
	ASSERT_EQ(::openpty(&master, &terminal, nullptr, nullptr, &size), 0);
	ASSERT_EQ(::fcntl(master, F_SETFL, O_NONBLOCK), 0);

	std::atomic<std::uint64_t> done{0};
	{
		const odds::progress_line line(terminal, done, 1000);
		for (int step = 1; step <= 8; ++step) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			done = static_cast<std::uint64_t>(step) * 100;
			if (step == 4) {
				size.ws_col = 25; // the terminal narrows mid-sweep
				ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
			}
		}
	}
	const std::string seen = read_available(master);
	::close(terminal);
	::close(master);

	ASSERT_NE(seen.find('#'), std::string::npos) << "no progress was painted";
	EXPECT_EQ(seen.find('\n'), std::string::npos);
	// Every repaint starts with a carriage return and stays within the
	// width the terminal had then, at most 40, less room for an echoed ^C
	// and the last column.
	std::size_t at = 0;
	while ((at = seen.find('\r', at)) != std::string::npos) {
		const std::size_t end = seen.find('\r', at + 1);
		const std::size_t length = (end == std::string::npos ? seen.size() : end) - at - 1;
		EXPECT_LE(length, 37U);
		at = at + 1;
	}
	// The last thing on the line is blanks: the bar is cleared.
	const std::size_t last = seen.rfind('\r', seen.size() - 2);
	ASSERT_NE(last, std::string::npos);
	EXPECT_EQ(seen.substr(last + 1, seen.size() - last - 2).find_first_not_of(' '), std::string::npos);
	EXPECT_EQ(seen.back(), '\r');
}

TEST(progress, nothing_is_painted_off_a_terminal)
{
	int pipe_fds[2];
	ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
	std::atomic<std::uint64_t> done{500};
	{
		const odds::progress_line line(pipe_fds[1], done, 1000);
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
	}
	EXPECT_EQ(read_available(pipe_fds[0]), "");
	::close(pipe_fds[0]);
	::close(pipe_fds[1]);
}

} // namespace
