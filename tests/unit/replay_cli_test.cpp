// Runs the built ladder-replay itself.
#include "process.hpp"
#include <picture/picture.hpp>

#include <ladder/ladder.hpp>

#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <vector>

namespace {

using testing_process::run;

std::string cp949_picture(std::uint32_t seed)
{
	// The expected bytes come from the library itself, so these tests check only that the command
	// line picks the right seed and writes the picture's bytes unchanged.
	return std::string(ladder::as_bytes(ladder::render_picture(ladder::draw_lottery(seed))));
}

// Decodes code page 949 with the C library's converter, which knows nothing
// of this program's glyph tables.
std::string cp949_to_utf8(const std::string &bytes)
{
	iconv_t converter = ::iconv_open("UTF-8", "CP949");
	// iconv_open reports failure as (iconv_t) -1.
	// NOLINTNEXTLINE(performance-no-int-to-ptr,cppcoreguidelines-pro-type-reinterpret-cast)
	auto *const failed = reinterpret_cast<iconv_t>(-1);
	EXPECT_NE(converter, failed);
	std::string in = bytes;
	// Twice the input is enough: one-byte characters stay one byte, and a two-byte CP949 character
	// becomes at most three UTF-8 bytes.
	std::string out(bytes.size() * 2, '\0');
	char *in_at = in.data();
	char *out_at = out.data();
	std::size_t in_left = in.size();
	std::size_t out_left = out.size();
	// iconv moves both pointers on and lowers both counts as it converts; it returns (size_t)-1 on
	// failure.
	EXPECT_NE(::iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1));
	::iconv_close(converter);
	// out_left is the unused room, so this trims the string to what was written.
	out.resize(out.size() - out_left);
	return out;
}

TEST(replay_cli, writes_the_picture_ladder_draws_at_that_second)
{
	struct replay_case {
		const char *time;
		std::uint32_t seed;
	};
	// Times become seeds modulo 2^32: "@-1" gives 0xFFFFFFFF and 4294967296 gives 0. A date with
	// an offset is read in that offset.
	const replay_case cases[] = {
	        {"0", 0},
	        {"1970-01-01T00:00:01Z", 1},
	        {"2026-12-14T21:00:03+09:00", 1797249603U},
	        {"@-1", 0xFFFF'FFFFU},
	        {"4294967296", 0},
	};
	for (const replay_case &c : cases) {
		const auto result = run({LADDER_REPLAY_EXE, c.time});
		EXPECT_EQ(result.exit_status, 0) << c.time;
		EXPECT_EQ(result.err, "");
		EXPECT_EQ(result.out, cp949_picture(c.seed)) << c.time;
	}
}

TEST(replay_cli, utf8_is_the_same_picture_decoded)
{
	// "--ut" is accepted as well as "--utf8" and "-u", with the same output.
	for (const char *option : {"--utf8", "-u", "--ut"}) {
		const auto result = run({LADDER_REPLAY_EXE, option, "1797249603"});
		EXPECT_EQ(result.exit_status, 0) << option;
		// The UTF-8 form ends with a newline, which the code page 949 bytes lack.
		EXPECT_EQ(result.out, cp949_to_utf8(cp949_picture(1797249603U)) + "\n") << option;
	}
}

TEST(replay_cli, bad_input_gives_one_line_and_usage_with_status_2)
{
	struct bad_case {
		std::vector<std::string> args;
		std::string error;
	};
	// Each bad input must exit with status 2, print nothing on standard output, and give one
	// message line followed by the usage line. A time holding a newline is quoted in shell style,
	// as 'tomorrow'$'\n'.
	const bad_case cases[] = {
	        {{}, "no TIME given"},
	        {{"1", "2"}, "unexpected argument '2'"},
	        {{"2026-13-01T00:00:00Z"}, "invalid time '2026-13-01T00:00:00Z': there is no month 13"},
	        {{"2026-12-14T25:00:00Z"}, "invalid time '2026-12-14T25:00:00Z': the time of day is out of range"},
	        {{"tomorrow\n"},
	         "invalid time 'tomorrow'$'\\n': expected seconds since 1970-01-01 00:00:00 UTC, "
	         "or a date and time such as 2026-12-14T12:00:03Z"},
	        {{"-1"}, "unknown option '-1'"},
	        {{"--bogus", "1"}, "unknown option '--bogus'"},
	        {{"--utf8=yes", "1"}, "option '--utf8' takes no value"},
	};
	for (const bad_case &c : cases) {
		// The program's path goes first; the case's arguments follow it.
		std::vector<std::string> argv = {LADDER_REPLAY_EXE};
		argv.insert(argv.end(), c.args.begin(), c.args.end());
		const auto result = run(argv);
		EXPECT_EQ(result.exit_status, 2) << c.error;
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err, "ladder-replay: " + c.error + "\nusage: ladder-replay [--utf8] TIME\n");
	}
}

// In Korean the refusal and the usage come from the catalogue; the
// picture, which is bytes, not words, is the same.
TEST(replay_cli, korean_messages_and_the_same_picture)
{
	// env sets the language and locale, then runs the program with the remaining arguments.
	const auto refused = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_REPLAY_EXE});
	EXPECT_EQ(refused.exit_status, 2);
	EXPECT_EQ(refused.err, "ladder-replay: TIME이 없습니다\n사용법: ladder-replay [--utf8] TIME\n");
	const auto picture = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_REPLAY_EXE, "0"});
	// The picture's bytes must not change with the locale.
	EXPECT_EQ(picture.out, run({LADDER_REPLAY_EXE, "0"}).out);
	const auto help = run({"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_REPLAY_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_NE(help.out.find("  -u, --utf8       그림을 UTF-8로"), std::string::npos) << help.out;
}

TEST(replay_cli, help_and_version)
{
	const auto help = run({LADDER_REPLAY_EXE, "--help"});
	EXPECT_EQ(help.exit_status, 0);
	// rfind from position 0 returning 0 means the help starts with the usage line.
	EXPECT_EQ(help.out.rfind("usage: ladder-replay [--utf8] TIME\n", 0), 0U);
	const auto version = run({LADDER_REPLAY_EXE, "-V"});
	EXPECT_EQ(version.exit_status, 0);
	// Only the first line is compared; the expected text joins with LADDER_VERSION when compiled.
	EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "ladder-replay (ladder) " LADDER_VERSION);
}

TEST(replay_cli, write_failures_give_one_line_and_status_1)
{
	// Both the code page 949 output and the UTF-8 output must report write failures the same way.
	testing_process::expect_write_errors_reported({LADDER_REPLAY_EXE, "0"}, "ladder-replay");
	testing_process::expect_write_errors_reported({LADDER_REPLAY_EXE, "--utf8", "0"}, "ladder-replay");
}

} // namespace
