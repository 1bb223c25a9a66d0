// ladder-replay: writes the picture that ladder draws at a given second, past
// or future.
#include "command.hpp"

#include <i18n/i18n.hpp>

int main(int argc, char **argv)
{
	i18n::choose_language();
	return replay::run_command(argc, argv);
}
