// ladder-odds: sweeps a range of seeds, checks every ladder they draw, and
// tells exactly how often each path ends under each post.
#include "options.hpp"
#include "report.hpp"
#include "sweep.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *help_text =
        "Sweeps ladder seeds, checks every ladder they draw, and counts where each path ends.\n"
        "\n"
        "  --from SEED   first seed, 0 to 4294967295 (default 0)\n"
        "  --count N     number of seeds, 1 to 4294967296 (default: every seed from SEED on)\n"
        "  --threads N   worker threads (default: every hardware thread)\n"
        "  --csv         print only the exact counts, as CSV\n"
        "  --svg FILE    also write the percentage table as an SVG heat map\n"
        "  --help        print this help\n"
        "  --version     print the version\n"
        "\n"
        "Numbers are decimal, or hexadecimal after 0x.\n";

void complain(const std::string &message)
{
	std::fprintf(stderr, "ladder-odds: %s\n", message.c_str());
}

// Flushes and closes standard output; a buffered write can succeed and the
// flush fail.
bool close_stdout()
{
	const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
	const int error = errno;
	if (std::fclose(stdout) != 0 || failed) {
		complain(std::string("write error: ") + std::strerror(failed ? error : errno));
		return false;
	}
	return true;
}

bool print(const std::string &text)
{
	return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The heat map goes to a temporary file beside its destination, made before
// the sweep so that a bad path is reported at once, and renamed into place
// only when it is complete.
class svg_output {
public:
	svg_output() = default;
	svg_output(const svg_output &) = delete;
	svg_output &operator=(const svg_output &) = delete;
	svg_output(svg_output &&) = delete;
	svg_output &operator=(svg_output &&) = delete;

	bool open(const std::string &path)
	{
		path_ = path;
		temporary_ = path + ".XXXXXX";
		fd_ = ::mkstemp(temporary_.data());
		if (fd_ < 0) {
			complain(path + ": " + std::strerror(errno));
			return false;
		}
		const mode_t mask = ::umask(0);
		::umask(mask);
		(void)::fchmod(fd_, 0666 & ~mask);
		return true;
	}

	bool commit(const std::string &text)
	{
		std::string_view left = text;
		while (!left.empty()) {
			const ssize_t n = ::write(fd_, left.data(), left.size());
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return fail(n < 0 ? errno : EIO);
			left.remove_prefix(static_cast<std::size_t>(n));
		}
		const int fd = fd_;
		fd_ = -1;
		if (::close(fd) != 0)
			return fail(errno);
		if (::rename(temporary_.c_str(), path_.c_str()) != 0)
			return fail(errno);
		temporary_.clear();
		return true;
	}

	~svg_output()
	{
		if (fd_ >= 0)
			::close(fd_);
		if (!temporary_.empty())
			::unlink(temporary_.c_str());
	}

private:
	bool fail(int error)
	{
		complain(path_ + ": " + std::strerror(error));
		return false;
	}

	std::string path_;
	std::string temporary_;
	int fd_ = -1;
};

// Shows a progress bar on standard error while the sweep runs, when
// standard error is a terminal.
class progress_line {
public:
	progress_line(const std::atomic<std::uint64_t> &done, std::uint64_t total) : done_(done), total_(total)
	{
		if (::isatty(STDERR_FILENO) == 1)
			painter_ = std::thread([this] { paint(); });
	}

	~progress_line()
	{
		if (!painter_.joinable())
			return;
		{
			const std::lock_guard lock(mutex_);
			finished_ = true;
		}
		wake_.notify_one();
		painter_.join();
		std::fprintf(stderr, "\r%*s\r", 60, "");
	}

	progress_line(const progress_line &) = delete;
	progress_line &operator=(const progress_line &) = delete;
	progress_line(progress_line &&) = delete;
	progress_line &operator=(progress_line &&) = delete;

private:
	void paint()
	{
		const auto start = std::chrono::steady_clock::now();
		std::unique_lock lock(mutex_);
		while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return finished_; })) {
			const double part = static_cast<double>(done_.load(std::memory_order_relaxed)) /
			                    static_cast<double>(total_);
			const double spent =
			        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			constexpr int width = 30;
			const int filled = static_cast<int>(part * width);
			char bar[width + 1];
			for (int i = 0; i < width; ++i)
				bar[i] = i < filled ? '#' : '.';
			bar[width] = '\0';
			if (part > 0)
				std::fprintf(stderr, "\r[%s] %5.1f%%  %.0f s left ", bar, 100 * part,
				             spent / part - spent);
			else
				std::fprintf(stderr, "\r[%s] %5.1f%% ", bar, 0.0);
			std::fflush(stderr);
		}
	}

	const std::atomic<std::uint64_t> &done_;
	std::uint64_t total_;
	std::mutex mutex_;
	std::condition_variable wake_;
	bool finished_ = false;
	std::thread painter_;
};

} // namespace

int main(int argc, char **argv)
{
	const odds::parsed_options parsed = odds::parse_options(argc, argv);
	if (!parsed.error.empty()) {
		complain(parsed.error);
		std::fputs(odds::usage.data(), stderr);
		return 2;
	}
	const odds::options &opts = parsed.opts;
	if (opts.what == odds::options::action::help) {
		print(std::string(odds::usage) + "       ladder-odds --help | --version\n\n" + help_text);
		return close_stdout() ? 0 : 1;
	}
	if (opts.what == odds::options::action::version) {
		print("ladder-odds " LADDER_VERSION "\n");
		return close_stdout() ? 0 : 1;
	}

	svg_output svg;
	if (!opts.svg_file.empty() && !svg.open(opts.svg_file))
		return 1;

	const unsigned threads = opts.threads != 0 ? opts.threads : std::max(1U, std::thread::hardware_concurrency());
	std::atomic<std::uint64_t> done{0};
	const auto start = std::chrono::steady_clock::now();
	odds::tally t;
	{
		const progress_line progress(done, opts.seeds());
		t = odds::sweep(opts.from, opts.seeds(), threads, &done);
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	if (t.failed) {
		complain(odds::failure_report(t));
		return 1;
	}
	if (!opts.svg_file.empty() && !svg.commit(odds::svg_report(t, opts.from)))
		return 1;
	print(opts.csv ? odds::csv_report(t) : odds::text_report(t, opts.from, seconds));
	return close_stdout() ? 0 : 1;
}
