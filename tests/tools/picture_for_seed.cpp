// Test helper: writes the picture that ladder draws for the seed given as the
// only argument, so scripts can compare another build's output with it.
#include <io/output.hpp>
#include <ladder/ladder.hpp>
#include <picture/picture.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fputs("usage: picture_for_seed SEED\n", stderr);
		return 2;
	}
	char *end = nullptr;
	errno = 0;
	const unsigned long long seed = std::strtoull(argv[1], &end, 0);
	if (errno != 0 || end == argv[1] || *end != '\0' || seed > 0xFFFF'FFFFULL) {
		std::fprintf(stderr, "picture_for_seed: bad seed: %s\n", argv[1]);
		return 2;
	}
	const ladder::picture picture = ladder::render_picture(ladder::draw_lottery(static_cast<std::uint32_t>(seed)));
	return io::write_out(ladder::as_bytes(picture), "picture_for_seed");
}
