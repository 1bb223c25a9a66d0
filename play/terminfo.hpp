// The few terminal capabilities that ladder-play uses, read from the
// terminfo database through ncurses' tinfo library.  The header of that
// library defines macros with common names (lines, columns), so it is kept
// to terminfo.cpp.
#ifndef LADDER_PLAY_TERMINFO_HPP
#define LADDER_PLAY_TERMINFO_HPP

#include <string>
#include <vector>

namespace play {

struct capabilities {
	bool known = false; // whether terminfo describes $TERM
	int colours = 0;
	std::string up;          // one line up
	std::string clear_line;  // to the end of the line
	std::string clear_below; // to the end of the screen
	std::string hide_cursor;
	std::string show_cursor;
	std::string plain;                   // all attributes off
	std::vector<std::string> foreground; // setaf for each colour, up to 256
};

// What $TERM can do, for the terminal on the given descriptor.
capabilities read_capabilities(int fd);

} // namespace play

#endif
