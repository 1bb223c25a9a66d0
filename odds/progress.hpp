// The progress line that ladder-odds shows on a terminal while it sweeps.
#ifndef LADDER_ODDS_PROGRESS_HPP
#define LADDER_ODDS_PROGRESS_HPP

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace odds {

// The line for a given part done (0 to 1) and seconds left (negative when
// not yet known), at most columns - 3 characters wide, so that it never
// wraps, even with the terminal's two-column echo of ^C after it and on a
// terminal that wraps at its last column.
std::string progress_text(double part, double seconds_left, int columns);

// Repaints the progress line on fd four times a second while it lives, when
// fd is a terminal, fitting it to the terminal's width at every repaint;
// clears it at the end.
class progress_line {
public:
	progress_line(int fd, const std::atomic<std::uint64_t> &done, std::uint64_t total);
	~progress_line();

	progress_line(const progress_line &) = delete;
	progress_line &operator=(const progress_line &) = delete;
	progress_line(progress_line &&) = delete;
	progress_line &operator=(progress_line &&) = delete;

private:
	void paint();

	int fd_;
	const std::atomic<std::uint64_t> &done_;
	std::uint64_t total_;
	std::mutex mutex_;
	std::condition_variable wake_;
	bool finished_ = false;
	std::thread painter_;
	sigset_t unblocked_{}; // the signal mask before the painter started
};

} // namespace odds

#endif
