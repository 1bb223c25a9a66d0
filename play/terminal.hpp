// ladder-play on a terminal: its size, the colours it can show, and the
// animated reveal, which leaves the terminal as it found it on every way
// out: the end, a key, an error, Ctrl-C, SIGTERM, a stop and continue, and
// a resize.
#ifndef LADDER_PLAY_TERMINAL_HPP
#define LADDER_PLAY_TERMINAL_HPP

#include "drawing.hpp"
#include "options.hpp"
#include "terminfo.hpp"

namespace play {

struct terminal {
	bool is_terminal = false; // standard output is one
	bool foreground = false;  // and this program's job owns it
	int width = 0;
	int height = 0;
	capabilities caps;
};

// Looks at standard output.
terminal inspect_terminal();

// Whether to colour: never for NO_COLOR, TERM=dumb or a pipe unless asked
// for always.
bool colour_wanted(colour_choice choice, const terminal &term);

// The colours for the paths: the terminal's own, or plain ECMA-48 ones when
// colour is asked for where terminfo does not describe the terminal.
palette path_palette(const terminal &term);

// Whether the reveal can be animated in place on this terminal.
bool can_animate(const terminal &term, const drawing &picture);

struct reveal_end {
	int write_error = 0; // an errno value, or 0
	int signal = 0;      // the signal that ended the reveal early, or 0
};

// Reveals the paths in place, then leaves the whole picture on the screen
// and the terminal as it was.  A signal that ended it early is the caller's
// to raise again once the terminal is restored.
reveal_end animate(const drawing &picture, reveal order, const palette &colours, const terminal &term);

} // namespace play

#endif
