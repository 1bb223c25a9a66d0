// ladder: draws a ladder lottery seeded by the clock's current second and
// writes its picture to standard output.  The command line is ignored.
#include <io/output.hpp>
#include <ladder/ladder.hpp>
#include <picture/picture.hpp>

#include <cstdlib>
#include <ctime>

int main()
{
	const std::uint32_t seed = ladder::seed_from_clock(std::time(nullptr));
	const ladder::picture picture = ladder::render_picture(ladder::draw_lottery(seed));
	if (const int error = io::write_and_close_stdout(ladder::as_bytes(picture)); error != 0) {
		io::report_write_error(error, "ladder");
		return EXIT_FAILURE;
	}
	return EXIT_SUCCESS;
}
