// ladder-replay: writes the picture that ladder draws at a given second, past
// or future.
#include "command.hpp"

int main(int argc, char **argv)
{
	return replay::run_command(argc, argv);
}
