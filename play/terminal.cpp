#include "terminal.hpp"

#include "signals.hpp"

#include <cli/window.hpp>
#include <io/output.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace play {

namespace {

// The reveal's timing: about 80 ms a step, all of it in at most 8 s, and
// a frame at most every 20 ms.
constexpr std::int64_t step_ns = 80'000'000;
constexpr std::int64_t longest_ns = 8'000'000'000;
constexpr std::int64_t frame_ns = 20'000'000;

std::int64_t now_ns()
{
	timespec t{};
	clock_gettime(CLOCK_MONOTONIC, &t);
	return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void measure(terminal &term)
{
	if (const std::optional<cli::window_size> size = cli::window_of(STDOUT_FILENO)) {
		term.width = size->columns;
		term.height = size->lines;
	}
}

bool is_dumb()
{
	const char *name = std::getenv("TERM");
	return name == nullptr || *name == '\0' || std::string_view(name) == "dumb";
}

// The terminal's modes and the signal actions while the reveal runs, and
// putting both back.
class session {
public:
	explicit session(const terminal &term) : term_(term) {}
	session(const session &) = delete;
	session &operator=(const session &) = delete;
	session(session &&) = delete;
	session &operator=(session &&) = delete;
	~session() { leave(); }

	void enter()
	{
		signals_.emplace(std::initializer_list<int>{SIGTSTP, SIGWINCH});
		enter_modes();
	}

	void leave()
	{
		if (!signals_)
			return;
		leave_modes();
		signals_.reset();
	}

	// Stops the program as the terminal's suspend key would, with the
	// terminal as it was, and takes the reveal's modes back on continuing.
	void suspend()
	{
		leave_modes();
		stop_until_foreground(SIGTSTP, STDOUT_FILENO);
		enter_modes();
	}

	[[nodiscard]] bool reads_keys() const noexcept { return keys_; }

private:
	void enter_modes()
	{
		// Keys are read one at a time and not echoed, but Ctrl-C and Ctrl-Z
		// still send their signals.
		keys_ = isatty(STDIN_FILENO) != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp() &&
		        tcgetattr(STDIN_FILENO, &saved_modes_) == 0;
		if (keys_) {
			termios modes = saved_modes_;
			modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
			modes.c_cc[VMIN] = 0;
			modes.c_cc[VTIME] = 0;
			keys_ = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
		}
		io::write_all(STDOUT_FILENO, term_.caps.hide_cursor);
	}

	void leave_modes()
	{
		const std::string restore = term_.caps.plain + term_.caps.show_cursor;
		io::write_all(STDOUT_FILENO, restore);
		if (keys_)
			tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes_);
		keys_ = false;
	}

	const terminal &term_;
	std::optional<noted_signals> signals_;
	bool keys_ = false;
	termios saved_modes_{};
};

// Discards whatever else was typed or pasted with the key that ended the
// reveal, so that none of it reaches the shell: all that is waiting, and
// what follows it without a pause, for at most a second.
void discard_typed_ahead()
{
	constexpr int pause_ms = 50;
	const std::int64_t give_up = now_ns() + 1'000'000'000;
	std::array<char, 4096> bytes{};
	pollfd input{STDIN_FILENO, POLLIN, 0};
	while (now_ns() < give_up && poll(&input, 1, pause_ms) > 0 && (input.revents & POLLIN) != 0)
		if (read(STDIN_FILENO, bytes.data(), bytes.size()) <= 0)
			return;
}

// Waits until the deadline, a key or a signal; returns whether a key came.
bool wait_until(std::int64_t deadline, bool keys)
{
	const std::int64_t left = deadline - now_ns();
	if (left <= 0)
		return false;
	pollfd input{STDIN_FILENO, POLLIN, 0};
	const int ready = poll(keys ? &input : nullptr, keys ? 1 : 0, static_cast<int>(left / 1'000'000 + 1));
	if (ready <= 0 || (input.revents & POLLIN) == 0)
		return false;
	std::array<char, 64> bytes{};
	if (read(STDIN_FILENO, bytes.data(), bytes.size()) <= 0)
		return false;
	discard_typed_ahead();
	return true;
}

// The picture at a moment; in place, over the picture just written above
// the cursor, or else below the cursor.
std::string frame(const drawing &picture, moment at, reveal order, const palette &colours, const terminal &term,
                  bool in_place, bool clear = false)
{
	std::string out;
	if (in_place) {
		out += '\r';
		for (int line = 0; line < picture.height(); ++line)
			out += term.caps.up;
	}
	if (clear)
		out += term.caps.clear_below;
	for (int line = 0; line < picture.height(); ++line) {
		picture.render_line(out, line, at, order, colours);
		out += term.caps.clear_line;
		out += '\n';
	}
	return out;
}

} // namespace

terminal inspect_terminal()
{
	terminal term;
	term.is_terminal = isatty(STDOUT_FILENO) != 0;
	if (!term.is_terminal)
		return term;
	measure(term);
	term.foreground = in_foreground(STDOUT_FILENO);
	if (!is_dumb())
		term.caps = read_capabilities(STDOUT_FILENO);
	return term;
}

bool colour_wanted(colour_choice choice, const terminal &term)
{
	if (choice != colour_choice::automatic)
		return choice == colour_choice::always;
	const char *no_colour = std::getenv("NO_COLOR");
	return term.is_terminal && (no_colour == nullptr || *no_colour == '\0') && !is_dumb();
}

// The colours for the paths, by the terminal's numbers: red, green, yellow,
// blue, magenta and cyan, then their bright forms, and on a terminal of 256
// colours the bright and saturated ones of its 6 x 6 x 6 cube, spread
// around the cube, so that 50 names have 50 colours.  Black, white and the
// greys would vanish on one background or the other.
std::vector<int> colour_order(int colours)
{
	std::vector<int> order = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};
	if (colours < 256)
		return order;
	std::vector<int> cube;
	for (int red = 0; red < 6; ++red)
		for (int green = 0; green < 6; ++green)
			for (int blue = 0; blue < 6; ++blue)
				if (std::max({red, green, blue}) == 5 && std::min({red, green, blue}) <= 2)
					cube.push_back(16 + 36 * red + 6 * green + blue);
	// A stride prime to the count visits every colour once, neighbours far
	// apart in the cube.
	constexpr std::size_t stride = 29;
	for (std::size_t i = 0, at = 0; i < cube.size(); ++i, at = (at + stride) % cube.size())
		order.push_back(cube[at]);
	return order;
}

palette path_palette(const terminal &term)
{
	palette colours;
	// Colour asked for on a pipe takes the colours of $TERM all the same.
	const capabilities caps = term.is_terminal || is_dumb() ? term.caps : read_capabilities(STDOUT_FILENO);
	if (caps.known && caps.colours >= 8 && !caps.plain.empty()) {
		for (const int colour : colour_order(caps.colours))
			if (static_cast<std::size_t>(colour) < caps.foreground.size() &&
			    !caps.foreground[static_cast<std::size_t>(colour)].empty())
				colours.colours.push_back(caps.foreground[static_cast<std::size_t>(colour)]);
		colours.reset = caps.plain;
		if (!colours.colours.empty())
			return colours;
	}
	colours.colours = {"\033[31m", "\033[32m", "\033[33m", "\033[34m", "\033[35m", "\033[36m"};
	colours.reset = "\033[m";
	return colours;
}

bool can_animate(const terminal &term, const drawing &picture)
{
	return term.is_terminal && term.foreground && term.caps.known && !term.caps.up.empty() &&
	       term.width >= picture.width() && term.height > picture.height();
}

namespace {

// One animated reveal: its timing, where the picture stands on the screen,
// and what ended it.
class reveal_run {
public:
	reveal_run(const drawing &picture, reveal order, const palette &colours, terminal term)
	    : picture_(picture), order_(order), colours_(colours), now_(std::move(term)), screen_(now_)
	{
	}

	reveal_end run();

private:
	// Draws the picture at a moment; false once a write has failed.
	bool show(moment at, bool in_place, bool clear = false);
	// Acts on what the signal handler noted; false when the reveal ends.
	bool answer_signals();

	const drawing &picture_;
	reveal order_;
	const palette &colours_;
	terminal now_; // its size changes with a resize
	session screen_;
	reveal_end end_;
	std::int64_t start_ = 0;
	moment at_ = 0;
	bool in_place_ = false;
};

bool reveal_run::show(moment at, bool in_place, bool clear)
{
	if (end_.write_error == 0)
		end_.write_error =
		        io::write_all(STDOUT_FILENO, frame(picture_, at, order_, colours_, now_, in_place, clear));
	return end_.write_error == 0;
}

bool reveal_run::answer_signals()
{
	if (noted_signals::ending() != 0) {
		end_.signal = noted_signals::ending();
		return false;
	}
	if (noted_signals::take_stop() != 0) {
		const std::int64_t stopped = now_ns();
		screen_.suspend();
		start_ += now_ns() - stopped;
		// The shell has written below the picture meanwhile.
		in_place_ = show(at_, false);
	}
	if (noted_signals::take_resize()) {
		measure(now_);
		if (!can_animate(now_, picture_)) {
			in_place_ = false;
			return false;
		}
		// Lines no wider than the terminal were not rewrapped, so the
		// picture is still just above the cursor.
		show(at_, true, true);
	}
	return true;
}

reveal_end reveal_run::run()
{
	screen_.enter();
	const moment length = picture_.reveal_length(order_);
	const std::int64_t budget = std::min(length * step_ns, longest_ns);
	const std::int64_t frames = std::max<std::int64_t>(1, std::min(length, budget / frame_ns));
	const auto deadline = [&](std::int64_t frame) { return start_ + budget * frame / frames; };
	in_place_ = show(0, false);
	start_ = now_ns();
	for (std::int64_t shown = 1; shown <= frames && end_.write_error == 0;) {
		if (wait_until(deadline(shown), screen_.reads_keys()) || !answer_signals())
			break;
		if (now_ns() < deadline(shown))
			continue;
		at_ = length * shown / frames;
		++shown;
		show(at_, in_place_);
		in_place_ = true;
	}
	show(fully_revealed, in_place_);
	screen_.leave();
	// A signal that came while the last frame was drawn ends the program
	// all the same.
	if (end_.signal == 0)
		end_.signal = noted_signals::ending();
	return end_;
}

} // namespace

reveal_end animate(const drawing &picture, reveal order, const palette &colours, const terminal &term)
{
	return reveal_run(picture, order, colours, term).run();
}

} // namespace play
