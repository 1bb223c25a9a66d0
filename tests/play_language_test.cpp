// ladder-play in the reader's language: Korean from the catalogue, chosen
// by LANGUAGE with the C.UTF-8 locale that every Debian has, and what is
// hashed or pasted back the same in every language.
#include "process.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_process::run;
using testing_scratch::read_file;
using testing_scratch::scratch_dir;
using testing_scratch::write_file;

// The program's arguments, run in Korean or in the sources' English.
std::vector<std::string> in_korean(std::vector<std::string> args)
{
	args.insert(args.begin(), {"/usr/bin/env", "LANGUAGE=ko", "LC_ALL=C.UTF-8", LADDER_PLAY_EXE});
	return args;
}

std::vector<std::string> in_english(std::vector<std::string> args)
{
	args.insert(args.begin(), {"/usr/bin/env", "-u", "LANGUAGE", "LC_ALL=C", LADDER_PLAY_EXE});
	return args;
}

// The whole text a Korean terminal's pipe gets: the picture with 꽝 for a
// missing outcome (two columns wide, as Hangul is), the results and the
// odds and audit lines in Korean, the command to draw it again as ever.
TEST(play_language, a_draw_in_korean)
{
	const auto drawn = run(in_korean({"--at=0", "-o", "당첨", "-o", "커피", "김민준", "이서연", "박지호", "Ann"}));
	EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
	EXPECT_EQ(drawn.out, read_file(std::string(LADDER_TEST_DATA) + "/play-ko-at-0.txt"));
}

// Refusals and help in Korean, with the same status and still one line.
TEST(play_language, refusals_and_help_in_korean)
{
	struct refusal {
		std::vector<std::string> args;
		const char *line;
	};
	const refusal refusals[] = {
	        {{"--rows=0", "a", "b"}, "ladder-play: 잘못된 줄 수 '0': 1~10000여야 합니다\n"},
	        {{"Kim", "Lee", "Kim"},
	         "ladder-play: 참가자 두 명의 이름이 같습니다('Kim'): 이름을 서로 다르게 하세요\n"},
	        {{"--bogus", "a", "b"}, "ladder-play: 알 수 없는 옵션 '--bogus'\n"},
	};
	for (const refusal &r : refusals) {
		const auto refused = run(in_korean(r.args));
		EXPECT_EQ(refused.exit_status, 2);
		EXPECT_TRUE(refused.err.starts_with(r.line)) << refused.err;
		EXPECT_TRUE(refused.err.find("사용법: ladder-play") != std::string::npos) << refused.err;
	}
	const auto help = run(in_korean({"--help"}));
	EXPECT_EQ(help.exit_status, 0);
	EXPECT_TRUE(help.out.find("  -o, --outcome=TEXT        왼쪽부터 다음 결과") != std::string::npos) << help.out;
}

// Players may mix languages in one words draw: the statement a commitment
// is made to, the commit and reveal lines, --json and the audit command
// are the same bytes in Korean and in English.
TEST(play_language, hashed_and_pasted_texts_are_never_translated)
{
	const std::vector<std::string> draw = {"-o", "win", "Ann", "김철수"};
	const auto with = [&draw](std::vector<std::string> options) {
		options.insert(options.end(), draw.begin(), draw.end());
		return options;
	};
	const auto korean = run(in_korean(with({"--commit=Ann", "-w", "alpha"})));
	const auto english = run(in_english(with({"--commit=김철수", "-w", "베타"})));
	ASSERT_EQ(korean.exit_status, 0) << korean.err;
	ASSERT_EQ(english.exit_status, 0) << english.err;
	EXPECT_TRUE(korean.out.starts_with("commit:") && korean.out.find(" Ann ") == 15) << korean.out;
	const scratch_dir dir;
	const auto line = [](const std::string &lines, int n) {
		const std::size_t start = n == 0 ? 0 : lines.find('\n') + 1;
		return lines.substr(start, lines.find('\n', start) - start + 1);
	};
	const std::string commits = line(korean.out, 0) + line(english.out, 0);
	// Each reveal line is signed the same in either language.
	std::string reveals;
	for (const std::string &secret : {line(korean.out, 1), line(english.out, 1)}) {
		write_file(dir / "mine", secret + commits);
		const auto in_ko = run(in_korean(with({"--reveal=" + (dir / "mine")})));
		const auto in_en = run(in_english(with({"--reveal=" + (dir / "mine")})));
		ASSERT_EQ(in_ko.exit_status, 0) << in_ko.err;
		EXPECT_EQ(in_ko.out, in_en.out);
		reveals += in_ko.out;
	}
	write_file(dir / "chat", commits + reveals);
	// Checked in either language, the chat draws what the words draw,
	// with the commitments after it.
	const auto by_words = run(in_english(with({"--json", "-w", "alpha", "-w", "베타"})));
	ASSERT_EQ(by_words.exit_status, 0) << by_words.err;
	const auto checked_in_korean = run(in_korean(with({"--json", "--reveals=" + (dir / "chat")})));
	EXPECT_EQ(checked_in_korean.exit_status, 0) << checked_in_korean.err;
	EXPECT_EQ(checked_in_korean.out, run(in_english(with({"--json", "--reveals=" + (dir / "chat")}))).out);
	EXPECT_TRUE(checked_in_korean.out.starts_with(by_words.out.substr(0, by_words.out.size() - 2) +
	                                              ", \"commitments\": "))
	        << checked_in_korean.out;
	const auto json_in_korean = run(in_korean({"--json", "--at=0", "-o", "win", "a", "b"}));
	EXPECT_EQ(json_in_korean.out, run(in_english({"--json", "--at=0", "-o", "win", "a", "b"})).out);
	EXPECT_NE(json_in_korean.out.find("\"-\""), std::string::npos) << json_in_korean.out;
}

} // namespace
