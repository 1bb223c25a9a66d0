#include <picture/picture.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_fixture(const char *name)
{
	std::ifstream in(std::string(LADDER_TEST_DATA) + "/" + name, std::ios::binary);
	EXPECT_TRUE(in) << name;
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

} // namespace
