// Asking players for their secret words on the controlling terminal, as a
// password prompt does: nothing typed is shown, and the terminal gets its
// echo back on every way out, Ctrl-C and SIGTERM included.
#ifndef LADDER_PLAY_PROMPT_HPP
#define LADDER_PLAY_PROMPT_HPP

#include <io/descriptor.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace play {

class word_prompt {
public:
	// Opens the controlling terminal; is_open() tells whether there is one.
	word_prompt() noexcept;

	[[nodiscard]] bool is_open() const noexcept { return tty_.is_open(); }

	// Shows text on the terminal; returns 0 or an errno value.
	[[nodiscard]] int say(std::string_view text) const noexcept;

	// Shows the question and reads one line with echo off, without its
	// line end; nothing at the end of input or on a failure, which
	// error() then tells (0 for the end of input).  A signal that ends the
	// program ends it once the terminal is restored, unless `ended` is
	// given: then ask() returns nothing and puts the signal there, for the
	// caller to say what it must before ending as the signal would.
	std::optional<std::string> ask(std::string_view question, int *ended = nullptr);

	[[nodiscard]] int error() const noexcept { return error_; }

private:
	io::descriptor tty_;
	int error_ = 0;
};

} // namespace play

#endif
