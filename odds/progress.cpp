#include "progress.hpp"

#include "signals.hpp"

#include <cli/cli.hpp>
#include <cli/window.hpp>
#include <io/output.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace odds {

namespace {

constexpr int default_columns = 80;

// The terminal echoes a typed control character as two columns (^C) after
// the line; leaving room for them, and for the last column, where some
// terminals wrap early, keeps the echo on the line the bar is cleared from.
constexpr int room_for_echo = 2;

int terminal_columns(int fd)
{
	const std::optional<cli::window_size> size = cli::window_of(fd);
	return size ? size->columns : default_columns;
}

} // namespace

std::string progress_text(double part, double seconds_left, int columns)
{
	part = std::clamp(part, 0.0, 1.0);
	std::string tail;
	cli::append(tail, " %5.1f%%", 100 * part);
	if (seconds_left >= 0)
		cli::append(tail, "  %.0f s left", std::ceil(seconds_left));
	const int width = columns - room_for_echo - 1;
	constexpr int least_bar = 10;
	const int bar = width - static_cast<int>(tail.size()) - 2;
	if (bar >= least_bar) {
		const auto filled = static_cast<std::size_t>(part * bar);
		std::string line = "[";
		line.append(filled, '#');
		line.append(static_cast<std::size_t>(bar) - filled, '.');
		return line + "]" + tail;
	}
	// Too narrow for a bar: the figures alone, cut to fit.
	tail.erase(0, 1);
	tail.resize(static_cast<std::size_t>(std::clamp(width, 0, static_cast<int>(tail.size()))));
	return tail;
}

progress_line::progress_line(int fd, const std::atomic<std::uint64_t> &done, std::uint64_t total)
    : fd_(fd), done_(done), total_(total)
{
	if (::isatty(fd) != 1)
		return;
	// Progress is a courtesy: without a thread to paint it, the sweep goes
	// on without it.
	try {
		painter_ = std::thread([this] { paint(); });
	} catch (const std::system_error &) {
		return;
	}
	// While the painter runs, a signal that ends the run is handled on its
	// thread, between two paints: handled on another, its clearing of the
	// line could come before a paint that then stays on the screen.  The
	// threads started from here on, the sweep's workers, block them too.
	const sigset_t blocked = interruptions();
	::pthread_sigmask(SIG_BLOCK, &blocked, &unblocked_);
}

progress_line::~progress_line()
{
	if (!painter_.joinable())
		return;
	{
		const std::lock_guard lock(mutex_);
		finished_ = true;
	}
	wake_.notify_one();
	painter_.join();
	::pthread_sigmask(SIG_SETMASK, &unblocked_, nullptr);
}

void progress_line::paint()
{
	const auto start = std::chrono::steady_clock::now();
	std::unique_lock lock(mutex_);
	int painted = 0;
	while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return finished_; })) {
		const double part =
		        static_cast<double>(done_.load(std::memory_order_relaxed)) / static_cast<double>(total_);
		const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		const int columns = terminal_columns(fd_);
		const std::string text = progress_text(part, part > 0 ? spent / part - spent : -1, columns);
		// Blank out what a wider line left behind, within the width.
		painted = std::clamp(painted, static_cast<int>(text.size()), std::max(columns - room_for_echo - 1, 0));
		std::string line = "\r" + text;
		line.append(static_cast<std::size_t>(painted) - text.size(), ' ');
		// A signal's handler clears the echo of its key too.
		note_progress_line(fd_, std::min(painted + room_for_echo, std::max(columns - 1, 0)));
		io::write_all(fd_, line);
	}
	if (painted > 0) {
		note_progress_line(fd_, 0);
		// Blanks between two carriage returns.
		std::string blank(static_cast<std::size_t>(painted) + 2, ' ');
		blank.front() = '\r';
		blank.back() = '\r';
		io::write_all(fd_, blank);
	}
}

} // namespace odds
