#include "terminfo.hpp"

#include <term.h>

namespace play {

namespace {

std::string *target = nullptr;

int put_byte(int byte)
{
	*target += static_cast<char>(byte);
	return byte;
}

// A capability's bytes, its padding left to the terminal's own pace.
std::string expand(const char *capability)
{
	if (capability == nullptr || capability == reinterpret_cast<const char *>(-1))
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
	if (colour_code != nullptr && colour_code != reinterpret_cast<const char *>(-1))
		for (int colour = 0; colour < 16 && colour < caps.colours; ++colour)
			caps.foreground[colour] = expand(tiparm(colour_code, colour));
	del_curterm(cur_term);
	return caps;
}

} // namespace play
