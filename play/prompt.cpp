#include "prompt.hpp"

#include <io/output.hpp>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace play {

namespace {

// The signals that end the program while echo is off: each puts the echo
// back and then ends the program as the signal would have.
constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler needs to put the terminal back; set only while echo is
// off, and whole before the handlers are installed.
int hidden_tty = -1;
termios shown_modes{};

// The signal, raised again with its default action, waits until the
// handler returns, and then ends the program as it would have.
extern "C" void restore_and_end(int signal)
{
	(void)::tcsetattr(hidden_tty, TCSANOW, &shown_modes);
	(void)io::write_all(hidden_tty, "\n");
	(void)std::signal(signal, SIG_DFL);
	(void)::raise(signal);
}

// Keeps echo off, and the handlers that restore it in place, for its
// lifetime.
class echo_off {
public:
	explicit echo_off(int tty) noexcept
	{
		if (::tcgetattr(tty, &shown_modes) != 0)
			return;
		hidden_tty = tty;
		struct sigaction action {};
		action.sa_handler = restore_and_end;
		sigemptyset(&action.sa_mask);
		for (std::size_t i = 0; i < ending_signals.size(); ++i) {
			(void)sigaction(ending_signals[i], nullptr, &saved_[i]);
			// A signal the shell ignored, as for a background job, stays so.
			if (saved_[i].sa_handler != SIG_IGN)
				(void)sigaction(ending_signals[i], &action, nullptr);
		}
		termios hidden = shown_modes;
		hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
		hidden.c_lflag |= ICANON;
		active_ = ::tcsetattr(tty, TCSAFLUSH, &hidden) == 0;
	}
	echo_off(const echo_off &) = delete;
	echo_off &operator=(const echo_off &) = delete;
	echo_off(echo_off &&) = delete;
	echo_off &operator=(echo_off &&) = delete;
	~echo_off()
	{
		if (hidden_tty < 0)
			return;
		if (active_)
			(void)::tcsetattr(hidden_tty, TCSANOW, &shown_modes);
		for (std::size_t i = 0; i < ending_signals.size(); ++i)
			(void)sigaction(ending_signals[i], &saved_[i], nullptr);
		hidden_tty = -1;
	}

	[[nodiscard]] bool active() const noexcept { return active_; }

private:
	std::array<struct sigaction, ending_signals.size()> saved_{};
	bool active_ = false;
};

// Longer lines than a terminal's input line holds cannot be typed anyway.
constexpr std::size_t longest_answer = 4096;

} // namespace

word_prompt::word_prompt() noexcept : tty_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))
{
}

int word_prompt::say(std::string_view text) const noexcept
{
	return io::write_all(tty_.get(), text);
}

std::optional<std::string> word_prompt::ask(std::string_view question)
{
	if ((error_ = say(question)) != 0)
		return std::nullopt;
	std::string answer;
	{
		const echo_off hidden(tty_.get());
		if (!hidden.active()) {
			error_ = errno;
			return std::nullopt;
		}
		for (;;) {
			char c = 0;
			const ssize_t got = ::read(tty_.get(), &c, 1);
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0) {
				error_ = got < 0 ? errno : 0;
				(void)say("\n");
				return std::nullopt;
			}
			if (c == '\n')
				break;
			if (answer.size() < longest_answer)
				answer += c;
		}
	}
	// The Enter that ended the line was not echoed.
	if ((error_ = say("\n")) != 0)
		return std::nullopt;
	if (!answer.empty() && answer.back() == '\r')
		answer.pop_back();
	return answer;
}

} // namespace play
