// ladder-play in the reader's language: Korean and Japanese from the
// catalogues, chosen by LANGUAGE with the C.UTF-8 locale that every Debian
// has, and what is hashed or pasted back the same in every language.
#include "process.hpp"
#include "scratch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_process::run;
using testing_process::stdout_kind;
using testing_scratch::read_file;
using testing_scratch::scratch_dir;
using testing_scratch::write_file;

// The languages of the catalogues, and what each says where the checks
// below look.
struct language {
	const char *code;
	const char *refused_rows;  // --rows=0
	const char *refused_twice; // two players named Kim
	const char *usage;         // the first usage line's start
	const char *help;          // a line of --help
	const char *no_such_file;  // glibc's ENOENT, in the language
	const char *device_full;   // glibc's ENOSPC
	const char *write_error;   // the start of the write error's line
	const char *winner;        // --winners' outcome, as shown
};

const language languages[] = {
        {"ko", "ladder-play: 잘못된 단 수 '0': 1~10000 사이여야 합니다\n",
         "ladder-play: 참가자 두 명의 이름이 같습니다('Kim'): 이름을 서로 다르게 하세요\n", "사용법: ladder-play",
         "  -o, --outcome=TEXT        왼쪽부터 다음 결과", "그런 파일이나 디렉터리가 없습니다",
         "장치에 남은 공간이 없음", "ladder-play: 쓰기 오류: ", "당첨"},
        {"ja", "ladder-play: 段数'0'が不正です。1～10000の間にしてください\n",
         "ladder-play: 2人の参加者が同じ名前('Kim')です。名前はそれぞれ別にしてください\n", "使い方: ladder-play",
         "  -o, --outcome=TEXT        左から次の結果", "そのようなファイルやディレクトリはありません",
         "デバイスに空き領域がありません", "ladder-play: 書き込みエラー: ", "当たり"},
};

// The program's arguments, run in a language or in the sources' English.
std::vector<std::string> in_language(const char *code, std::vector<std::string> args)
{
	args.insert(args.begin(), {"/usr/bin/env", std::string("LANGUAGE=") + code, "LC_ALL=C.UTF-8", LADDER_PLAY_EXE});
	return args;
}

std::vector<std::string> in_english(std::vector<std::string> args)
{
	args.insert(args.begin(), {"/usr/bin/env", "-u", "LANGUAGE", "LC_ALL=C", LADDER_PLAY_EXE});
	return args;
}

// The whole text a terminal's pipe gets in each language: the picture with
// the blank outcome in the language (two columns a character wide, as
// Hangul and kana are), the results and the odds and audit lines in it,
// the command to draw it again as ever.
TEST(play_language, a_draw_in_each_language)
{
	for (const language &in : languages) {
		const auto drawn = run(in_language(
		        in.code, {"--at=0", "-o", "당첨", "-o", "커피", "김민준", "이서연", "박지호", "Ann"}));
		EXPECT_EQ(drawn.exit_status, 0) << drawn.err;
		EXPECT_EQ(drawn.out, read_file(std::string(LADDER_TEST_DATA) + "/play-" + in.code + "-at-0.txt"))
		        << in.code;
	}
}

// Refusals and help in each language, with the same status and still one
// line.
TEST(play_language, refusals_and_help_in_each_language)
{
	for (const language &in : languages) {
		struct refusal {
			std::vector<std::string> args;
			std::string line;
		};
		const refusal refusals[] = {
		        {{"--rows=0", "a", "b"}, in.refused_rows},
		        {{"Kim", "Lee", "Kim"}, in.refused_twice},
		};
		for (const refusal &r : refusals) {
			const auto refused = run(in_language(in.code, r.args));
			EXPECT_EQ(refused.exit_status, 2);
			EXPECT_TRUE(refused.err.starts_with(r.line)) << refused.err;
			EXPECT_NE(refused.err.find(in.usage), std::string::npos) << refused.err;
		}
		const auto help = run(in_language(in.code, {"--help"}));
		EXPECT_EQ(help.exit_status, 0);
		EXPECT_NE(help.out.find(in.help), std::string::npos) << help.out;
		const auto version = run(in_language(in.code, {"--version"}));
		EXPECT_EQ(version.out.find("License"), std::string::npos) << version.out;
	}
}

// The C library's own reasons come in the reader's language and encoding,
// not as the question marks of the C locale's ASCII, and the line around
// them is the language's too.
TEST(play_language, the_c_librarys_reasons_in_each_language)
{
	for (const language &in : languages) {
		const auto missing = run(in_language(in.code, {"--names-from=/nonexistent"}));
		EXPECT_EQ(missing.exit_status, 2);
		EXPECT_NE(missing.err.find(in.no_such_file), std::string::npos) << missing.err;
		EXPECT_EQ(missing.err.find('?'), std::string::npos) << missing.err;
		const auto full = run(in_language(in.code, {"--at=0", "a", "b"}), stdout_kind::dev_full);
		EXPECT_EQ(full.exit_status, 1);
		EXPECT_EQ(full.err, std::string(in.write_error) + in.device_full + "\n");
	}
}

// --winners' outcome is shown in the reader's language wherever a person
// reads it, while the statement, --json and the command keep one
// spelling; an outcome a player typed as "winner" is theirs, as typed.
TEST(play_language, the_winners_preset_is_shown_in_each_language)
{
	for (const language &in : languages) {
		const auto drawn = run(in_language(in.code, {"--at=0", "--winners=2", "Ann", "Bob", "Cho"}));
		ASSERT_EQ(drawn.exit_status, 0) << drawn.err;
		// No "winner" but the option's own name in the command.
		EXPECT_EQ(drawn.out.find("winner"), drawn.out.find("--winners=2") + 2) << drawn.out;
		EXPECT_NE(drawn.out.find(std::string(" -> ") + in.winner + "\n"), std::string::npos) << drawn.out;
		EXPECT_NE(drawn.out.find("--rows=10 --winners=2 Ann Bob Cho\n"), std::string::npos) << drawn.out;
		const auto typed = run(in_language(in.code, {"--at=0", "-o", "winner", "Ann", "Bob"}));
		EXPECT_NE(typed.out.find(" -> winner\n"), std::string::npos) << typed.out;
		const auto json = run(in_language(in.code, {"--json", "--at=0", "--winners=2", "Ann", "Bob", "Cho"}));
		EXPECT_EQ(json.out, run(in_english({"--json", "--at=0", "--winners=2", "Ann", "Bob", "Cho"})).out);
		EXPECT_NE(json.out.find("\"winner\""), std::string::npos) << json.out;
	}
	// A words draw's seed is the hash of its statement: the same seed, the
	// same statement.
	const std::vector<std::string> by_words = {"--json", "-w", "a", "-w", "b", "--winners=1", "Ann", "Bob"};
	for (const language &in : languages)
		EXPECT_EQ(run(in_language(in.code, by_words)).out, run(in_english(by_words)).out) << in.code;
}

// Players may mix languages in one words draw: the statement a commitment
// is made to, the commit, secret and reveal lines, --json and the audit
// command are the same bytes in every language.
TEST(play_language, hashed_and_pasted_texts_are_never_translated)
{
	const std::vector<std::string> draw = {"-o", "win", "Ann", "김철수"};
	const auto with = [&draw](std::vector<std::string> options) {
		options.insert(options.end(), draw.begin(), draw.end());
		return options;
	};
	const auto line = [](const std::string &lines, int n) {
		const std::size_t start = n == 0 ? 0 : lines.find('\n') + 1;
		return lines.substr(start, lines.find('\n', start) - start + 1);
	};
	const auto by_words = run(in_english(with({"--json", "-w", "alpha", "-w", "베타"})));
	ASSERT_EQ(by_words.exit_status, 0) << by_words.err;
	for (const language &in : languages) {
		const auto translated = run(in_language(in.code, with({"--commit=Ann", "-w", "alpha"})));
		const auto english = run(in_english(with({"--commit=김철수", "-w", "베타"})));
		ASSERT_EQ(translated.exit_status, 0) << translated.err;
		ASSERT_EQ(english.exit_status, 0) << english.err;
		EXPECT_TRUE(translated.out.starts_with("commit:") && translated.out.find(" Ann ") == 15)
		        << translated.out;
		const scratch_dir dir;
		const std::string commits = line(translated.out, 0) + line(english.out, 0);
		// Each reveal line is signed the same in either language.
		std::string reveals;
		for (const std::string &secret : {line(translated.out, 1), line(english.out, 1)}) {
			write_file(dir / "mine", secret + commits);
			const auto in_it = run(in_language(in.code, with({"--reveal=" + (dir / "mine")})));
			const auto in_en = run(in_english(with({"--reveal=" + (dir / "mine")})));
			ASSERT_EQ(in_it.exit_status, 0) << in_it.err;
			EXPECT_EQ(in_it.out, in_en.out);
			reveals += in_it.out;
		}
		write_file(dir / "chat", commits + reveals);
		// Checked in either language, the chat draws what the words
		// draw, with the commitments after it.
		const auto checked = run(in_language(in.code, with({"--json", "--reveals=" + (dir / "chat")})));
		EXPECT_EQ(checked.exit_status, 0) << checked.err;
		EXPECT_EQ(checked.out, run(in_english(with({"--json", "--reveals=" + (dir / "chat")}))).out);
		EXPECT_TRUE(checked.out.starts_with(by_words.out.substr(0, by_words.out.size() - 2) +
		                                    ", \"commitments\": "))
		        << checked.out;
		const auto json = run(in_language(in.code, {"--json", "--at=0", "-o", "win", "a", "b"}));
		EXPECT_EQ(json.out, run(in_english({"--json", "--at=0", "-o", "win", "a", "b"})).out);
		EXPECT_NE(json.out.find("\"-\""), std::string::npos) << json.out;
		// The audit command, pasted back, is the English one.
		const auto picture = run(in_language(in.code, {"--at=0", "-o", "win", "a", "b"}));
		const auto english_picture = run(in_english({"--at=0", "-o", "win", "a", "b"}));
		EXPECT_EQ(picture.out.substr(picture.out.rfind(" ladder-play ")),
		          english_picture.out.substr(english_picture.out.rfind(" ladder-play ")));
	}
}

} // namespace

// Only the messages follow the environment: a locale whose numbers are
// written otherwise (German: "41,78") leaves the odds, the times and the
// picture as the C locale writes them.  The locale is compiled into a
// scratch folder (LOCPATH), since a machine may have none but C installed.
TEST(play_language, only_the_messages_follow_the_locale)
{
	const scratch_dir scratch;
	const auto made = run({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", scratch.path() + "/de_DE.UTF-8"});
	if (made.exit_status != 0)
		GTEST_SKIP() << "no German locale to compile: " << made.err;
	const std::vector<std::string> draw{"--at=0", "-o", "win", "Al", "Bea", "Cy"};
	std::vector<std::string> in_c{"/usr/bin/env", "-u", "LANGUAGE", "LC_ALL=C.UTF-8", LADDER_PLAY_EXE};
	std::vector<std::string> in_german{
	        "/usr/bin/env",     "-u",           "LANGUAGE", "-u", "LC_ALL", "LOCPATH=" + scratch.path(),
	        "LANG=de_DE.UTF-8", LADDER_PLAY_EXE};
	in_c.insert(in_c.end(), draw.begin(), draw.end());
	in_german.insert(in_german.end(), draw.begin(), draw.end());
	const auto c = run(in_c);
	const auto german = run(in_german);
	EXPECT_EQ(german.exit_status, 0) << german.err;
	ASSERT_NE(c.out.find('.'), std::string::npos) << c.out;
	EXPECT_EQ(german.out, c.out);
}
