// ladder-odds: sweeps a range of seeds, checks every ladder they draw, and
// tells exactly how often each path ends under each post.
#include "command.hpp"

#include <i18n/i18n.hpp>

int main(int argc, char **argv)
{
	i18n::choose_language();
	return odds::run_command(argc, argv);
}
