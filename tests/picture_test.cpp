/*
 * Checks the bytes that ladder::render_picture makes from ladder::draw_lottery, first against a
 * stored fixture for seed 0 and then against the fixed shape for 2000 spread-out seeds. Every
 * picture is 251 bytes: a 21-byte header of column letters, ten 21-byte body lines whose bytes 0,
 * 2, 4 and so on are 0xA6, and a 20-byte bottom row with no newline that holds each letter A to J
 * once.
 */
#include <picture/picture.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_fixture(const char *name)
{
	std::ifstream in(std::string(LADDER_TEST_DATA) + "/" + name, std::ios::binary);
	EXPECT_TRUE(in) << name;
	// An empty string comes back when the fixture cannot be opened, so the size check in the test
	// then fails too.
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string render(std::uint32_t seed)
{
	return std::string(ladder::as_bytes(ladder::render_picture(ladder::draw_lottery(seed))));
}

// The fixture was made from the documented picture for seed 0 with
// iconv -f UTF-8 -t CP949, not from this code.
TEST(picture, worked_example_seed_0)
{
	const std::string expected = read_fixture("seed-0.picture");
	ASSERT_EQ(expected.size(), 251U);
	EXPECT_EQ(render(0), expected);
}

TEST(picture, layout_holds_for_many_seeds)
{
	for (std::uint32_t seed = 0; seed < 2000; ++seed) {
		// Multiplying by 2654435761 wraps modulo 2^32 and spreads the 2000 seeds over the whole
		// 32-bit range; for example, seed 1 becomes 2654435761.
		const std::string bytes = render(seed * 2654435761U);
		ASSERT_EQ(bytes.size(), 251U);
		ASSERT_EQ(bytes.substr(0, 21), " A B C D E F G H I J\n");
		for (std::size_t line = 1; line <= 10; ++line) {
			const std::string body = bytes.substr(line * 21, 20);
			for (std::size_t i = 0; i < body.size(); i += 2)
				ASSERT_EQ(body[i], '\xA6') << "seed " << seed << ", line " << line;
			ASSERT_EQ(bytes[line * 21 + 20], '\n');
		}
		// 231 is 11 lines of 21 bytes, so the remaining 251 - 231 = 20 bytes are the bottom row,
		// with a space before each letter.
		const std::string bottom = bytes.substr(231);
		ASSERT_EQ(bottom.size(), 20U);
		std::string letters;
		for (std::size_t i = 0; i < bottom.size(); i += 2) {
			ASSERT_EQ(bottom[i], ' ');
			letters += bottom[i + 1];
		}
		std::sort(letters.begin(), letters.end());
		ASSERT_EQ(letters, "ABCDEFGHIJ");
	}
}

} // namespace
