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
	return io::write_out(ladder::as_bytes(picture), "ladder") == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
