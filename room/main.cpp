// ladder-room: serves rooms where a group draws one ladder together, each
// player from their own phone, and the server only relays their lines.
#include "command.hpp"

#include <i18n/i18n.hpp>

int main(int argc, char **argv)
{
	i18n::choose_language();
	return room::run_command(argc, argv);
}
