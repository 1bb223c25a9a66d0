/*
 * Reads the terminal's terminfo description once, copies the capabilities it uses into owned
 * strings, then frees the description. Each string is expanded by tputs, whose callback appends to
 * the string that target points to during that call.
 */
#include "terminfo.hpp"

#include <term.h>

namespace play {

namespace {

// Set only inside expand; null otherwise.
std::string *target = nullptr;

// tigetstr's answer for a name that is no string capability, (char *) -1.
bool is_string(const char *capability)
{
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
	return capability != nullptr && capability != reinterpret_cast<const char *>(-1);
}

int put_byte(int byte)
{
	*target += static_cast<char>(byte);
	return byte;
}

// A capability's bytes, its padding left to the terminal's own pace.
std::string expand(const char *capability)
{
	if (!is_string(capability))
		return {};
	std::string out;
	target = &out;
	tputs(capability, 1, put_byte);
	target = nullptr;
	return out;
}

std::string string_capability(const char *name)
{
	return expand(tigetstr(name));
}

} // namespace

capabilities read_capabilities(int fd)
{
	capabilities caps;
	int status = 0;
	// On failure the capabilities stay unknown and empty.
	if (setupterm(nullptr, fd, &status) != 0)
		return caps;
	caps.known = true;
	caps.colours = tigetnum("colors");
	caps.up = string_capability("cuu1");
	caps.clear_line = string_capability("el");
	caps.clear_below = string_capability("ed");
	caps.hide_cursor = string_capability("civis");
	caps.show_cursor = string_capability("cnorm");
	caps.plain = string_capability("sgr0");
	const char *colour_code = tigetstr("setaf");
	// Colours stop at the terminal's count or 256, whichever is lower; a negative count gives
	// none.
	if (is_string(colour_code))
		for (int colour = 0; colour < 256 && colour < caps.colours; ++colour)
			caps.foreground.push_back(expand(tiparm(colour_code, colour)));
	// Frees what setupterm loaded, once every string has been copied out.
	del_curterm(cur_term);
	return caps;
}

} // namespace play
