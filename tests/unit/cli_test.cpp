// What the companions share: quoting arguments for messages and words for
// the shell, the formatting the messages use, and reading numbers.
#include <cli/cli.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(cli, spells_out_what_a_terminal_would_act_on)
{
	struct quote_case {
		std::string text;
		const char *quoted;
	};
	const quote_case cases[] = {
	        {"", "''"},
	        {"plain", "'plain'"},
	        {"two words", "'two words'"},
	        {"a\nb", R"('a'$'\n''b')"},
	        {"\t", R"($'\t')"},
	        {"\x1b]0;title\a", R"($'\033'']0;title'$'\a')"},
	        {"it's", R"('it'\''s')"},
	        {"caf\xC3\xA9", "'caf\xC3\xA9'"},           // valid UTF-8 stays
	        {"\xE2\x94\x9C", "'\xE2\x94\x9C'"},         // a box-drawing glyph
	        {"x\xC2\x9B[2J", R"('x'$'\302\233''[2J')"}, // the C1 control sequence introducer
	        {"\xA6\xA7", R"($'\246\247')"},             // code page 949 bytes are not UTF-8
	        {"\xC0\xAF", R"($'\300\257')"},             // an overlong encoding
	        {"\xED\xA0\x80", R"($'\355\240\200')"},     // a surrogate
	        {std::string("a\0b", 3), R"('a'$'\000''b')"},
	        {"\x7F", R"($'\177')"},
	        // Format characters and separators that reorder or split a line
	        // without showing.
	        {"a\xE2\x80\xAE"
	         "b",
	         R"('a'$'\342\200\256''b')"},           // U+202E RIGHT-TO-LEFT OVERRIDE
	        {"\xE2\x81\xA6", R"($'\342\201\246')"}, // U+2066 LEFT-TO-RIGHT ISOLATE
	        {"\xD8\x9C", R"($'\330\234')"},         // U+061C ARABIC LETTER MARK
	        {"\xE2\x80\x8B", R"($'\342\200\213')"}, // U+200B ZERO WIDTH SPACE
	        {"\xEF\xBB\xBF", R"($'\357\273\277')"}, // U+FEFF BYTE ORDER MARK
	        {"\xE2\x80\xA8", R"($'\342\200\250')"}, // U+2028 LINE SEPARATOR
	        {"\xE2\x80\xA9", R"($'\342\200\251')"}, // U+2029 PARAGRAPH SEPARATOR
	        {"\xE2\x80\x8D", R"($'\342\200\215')"}, // U+200D ZERO WIDTH JOINER
	        {"\xD8\xB9", "'\xD8\xB9'"},             // U+0639, an Arabic letter, stays
	};
	for (const quote_case &c : cases)
		EXPECT_EQ(cli::quote(c.text), c.quoted) << c.quoted;
}

TEST(cli, append_formats_long_text_whole)
{
	std::string out = "x";
	const std::string long_text(1000, 'y');
	cli::append(out, "%s|%d", long_text.c_str(), 42);
	EXPECT_EQ(out, "x" + long_text + "|42");
}

TEST(cli, version_text_is_the_gnu_form)
{
	const std::string text = cli::version_text("ladder-odds");
	EXPECT_EQ(text.substr(0, text.find('\n')), "ladder-odds (ladder) " LADDER_VERSION);
	EXPECT_NE(text.find("\nCopyright (C) "), std::string::npos);
	EXPECT_NE(text.find("\nLicense MIT"), std::string::npos);
}

TEST(cli, numbers_in_decimal_and_hex)
{
	struct number_case {
		const char *text = nullptr;
		std::uint64_t max = 0;
		std::optional<std::uint64_t> value;
	};
	const number_case cases[] = {
	        {"0", 10, 0},
	        {"4294967295", 4294967295U, 4294967295U},
	        {"4294967296", 4294967295U, std::nullopt},
	        {"0xFFFFFFFF", 4294967295U, 4294967295U},
	        {"0x100000000", 4294967296U, 4294967296U},
	        {"0Xff", 255, 255},
	        {"99999999999999999999999", UINT64_MAX, std::nullopt},
	        {"", 10, std::nullopt},
	        {"0x", 10, std::nullopt},
	        {"-1", 10, std::nullopt},
	        {"+1", 10, std::nullopt},
	        {" 1", 10, std::nullopt},
	        {"1k", 10, std::nullopt},
	        {"0xfg", 1000, std::nullopt},
	        {"12", 11, std::nullopt},
	        {"9", 5, std::nullopt}, // a digit above the bound itself
	        {"0x7", 5, std::nullopt},
	        {"5", 5, 5},
	};
	for (const number_case &c : cases)
		EXPECT_EQ(cli::parse_number(c.text, c.max), c.value) << "'" << c.text << "'";
	// Where only decimal is allowed, 0x is not a number.
	EXPECT_EQ(cli::parse_number("0x10", 100, cli::radix::decimal), std::nullopt);
	EXPECT_EQ(cli::parse_number("10", 100, cli::radix::decimal), 10U);
}

// The characters that turn text without showing, and neighbours that do
// not: letters of either direction, and the joiners emoji need.
TEST(cli, what_turns_text)
{
	struct turn_case {
		char32_t code;
		bool turns;
	};
	const turn_case cases[] = {
	        {0x202A, true},  {0x202E, true},  {0x2066, true},  {0x2069, true},  {0x200E, true},
	        {0x200F, true},  {0x061C, true},  {U'a', false},   {0x05D0, false}, {0x0627, false},
	        {0x200D, false}, {0x200C, false}, {0x00AD, false}, {0x2060, false},
	};
	for (const turn_case &c : cases)
		EXPECT_EQ(cli::turns_text(c.code), c.turns) << std::hex << static_cast<unsigned>(c.code);
}

} // namespace
