#include "prompt.hpp"

#include "signals.hpp"

#include <io/output.hpp>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace play {

namespace {

// Turns echo off for its lifetime, and puts the modes it found back.
class echo_off {
public:
	explicit echo_off(int tty) noexcept : tty_(tty)
	{
		if (::tcgetattr(tty, &shown_) != 0) {
			error_ = errno;
			return;
		}
		termios hidden = shown_;
		hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
		hidden.c_lflag |= ICANON;
		// Flushing drops whatever was typed before the question, so that
		// nothing typed ahead is taken for the word.  From the background
		// this brings SIGTTOU, which is noted and fails it.
		active_ = ::tcsetattr(tty, TCSAFLUSH, &hidden) == 0;
		if (!active_)
			error_ = errno;
	}
	echo_off(const echo_off &) = delete;
	echo_off &operator=(const echo_off &) = delete;
	echo_off(echo_off &&) = delete;
	echo_off &operator=(echo_off &&) = delete;
	~echo_off()
	{
		if (!active_)
			return;
		// Blocked, SIGTTOU cannot keep a program in the background (after
		// SIGTTIN, say) from putting the echo back.
		sigset_t ttou{};
		sigset_t before{};
		sigemptyset(&ttou);
		sigaddset(&ttou, SIGTTOU);
		sigprocmask(SIG_BLOCK, &ttou, &before);
		int restored = 0;
		do
			restored = ::tcsetattr(tty_, TCSANOW, &shown_);
		while (restored != 0 && errno == EINTR);
		sigprocmask(SIG_SETMASK, &before, nullptr);
	}

	[[nodiscard]] bool active() const noexcept { return active_; }
	[[nodiscard]] int error() const noexcept { return error_; }

private:
	int tty_;
	termios shown_{};
	bool active_ = false;
	int error_ = 0;
};

// Longer lines than a terminal's input line holds cannot be typed anyway.
constexpr std::size_t longest_answer = 4096;

// How reading a line ended.
enum class line_end { line, end_of_input, failure, signal };

// Reads a line, without its line end, until a signal is noted.
line_end read_line(int tty, const noted_signals &signals, std::string &answer, int &error)
{
	for (;;) {
		// A wait that failed without a signal leaves the read to say why.
		if (!signals.wait_readable(tty) && (noted_signals::ending() != 0 || noted_signals::stopping() != 0))
			return line_end::signal;
		char c = 0;
		const ssize_t got = ::read(tty, &c, 1);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			error = got < 0 ? errno : 0;
			return got < 0 ? line_end::failure : line_end::end_of_input;
		}
		if (c == '\n')
			return line_end::line;
		if (answer.size() < longest_answer)
			answer += c;
	}
}

} // namespace

word_prompt::word_prompt() noexcept : tty_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
{
}

int word_prompt::say(std::string_view text) const noexcept
{
	return io::write_all(tty_.get(), text);
}

std::optional<std::string> word_prompt::ask(std::string_view question, int *ended)
{
	for (;;) {
		if ((error_ = say(question)) != 0)
			return std::nullopt;
		std::string answer;
		line_end end = line_end::failure;
		int stop = 0;
		int ending = 0;
		{
			const noted_signals signals({SIGTSTP, SIGTTIN, SIGTTOU});
			const echo_off hidden(tty_.get());
			error_ = hidden.error();
			if (hidden.active())
				end = read_line(tty_.get(), signals, answer, error_);
			stop = noted_signals::take_stop();
			ending = noted_signals::ending();
		}
		// The echo is back from here on, and the signals' actions are
		// those the program had.
		if (ending != 0) {
			(void)say("\n");
			if (ended == nullptr)
				end_by(ending);
			*ended = ending;
			return std::nullopt;
		}
		if (stop != 0) {
			// The echo is back, and stays so while the shell has the
			// terminal; continued, the same question is asked afresh.
			(void)say("\n");
			stop_until_foreground(stop, tty_.get());
			continue;
		}
		// The Enter that ended the line was not echoed.
		if (end != line_end::line) {
			(void)say("\n");
			return std::nullopt;
		}
		if ((error_ = say("\n")) != 0)
			return std::nullopt;
		if (!answer.empty() && answer.back() == '\r')
			answer.pop_back();
		return answer;
	}
}

} // namespace play
