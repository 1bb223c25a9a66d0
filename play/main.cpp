// ladder-play: a ladder lottery with the participants' names along the top
// and the outcomes along the bottom, any size, revealed path by path.
#include "command.hpp"

#include <i18n/i18n.hpp>

int main(int argc, char **argv)
{
	i18n::choose_language();
	return play::run_command(argc, argv);
}
