// ladder-odds: sweeps a range of seeds, checks every ladder they draw, and
// tells exactly how often each path ends under each post.
#include "command.hpp"

int main(int argc, char **argv)
{
	return odds::run_command(argc, argv);
}
