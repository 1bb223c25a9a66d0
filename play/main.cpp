// ladder-play: a ladder lottery with the participants' names along the top
// and the outcomes along the bottom, any size, revealed path by path.
#include "command.hpp"

int main(int argc, char **argv)
{
	return play::run_command(argc, argv);
}
