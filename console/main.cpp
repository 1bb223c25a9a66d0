// ladder: draws a ladder lottery seeded by the clock's current second and
// writes its picture to standard output.  The command line is ignored.
#include "output.hpp"
#include "picture.hpp"

#include <ladder/ladder.hpp>

#include <cstdlib>
#include <ctime>

int main()
{
	const std::uint32_t seed = console::seed_from_clock(std::time(nullptr));
	const console::picture picture = console::render_picture(ladder::draw_lottery(seed));
	if (const int error = console::write_and_close_stdout(console::as_bytes(picture)); error != 0) {
		console::report_write_error(error);
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
