/*
 * Tests odds::parse_options through a helper that hands it a writable argv, covering defaults,
 * every option in its long, short, glued and abbreviated forms, and the exact one-line message for
 * each bad command line. Each test looks only at the returned parsed_options: where error is empty
 * the values are checked in opts, and otherwise error must match word for word.
 */
#include <odds/options.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// getopt_long may reorder the arguments, so it gets copies it can change.
odds::parsed_options parse(const std::vector<const char *> &args)
{
	// The program name goes first, as argv[0] does for main, so words.size() counts it and serves
	// as argc.
	std::vector<std::string> words = {"ladder-odds"};
	words.insert(words.end(), args.begin(), args.end());
	std::vector<char *> argv;
	// One extra slot for the null pointer that ends argv; words is not resized after this, so the
	// pointers into its strings stay valid.
	argv.reserve(words.size() + 1);
	// A non-const reference, so data() gives a char* into the string's own buffer.
	for (std::string &w : words)
		argv.push_back(w.data());
	argv.push_back(nullptr);
	// argc leaves out the terminating null pointer.
	return odds::parse_options(static_cast<int>(words.size()), argv.data());
}

TEST(options, defaults_sweep_every_seed)
{
	const odds::parsed_options p = parse({});
	ASSERT_EQ(p.error, "");
	EXPECT_EQ(p.opts.what, odds::options::action::sweep);
	EXPECT_EQ(p.opts.from, 0U);
	// With no --from and no --count the sweep covers all 2^32 seeds, 4294967296.
	EXPECT_EQ(p.opts.seeds(), std::uint64_t{1} << 32);
	EXPECT_EQ(p.opts.threads, 0U);
	EXPECT_FALSE(p.opts.csv);
	EXPECT_EQ(p.opts.svg_file, "");
}

TEST(options, every_option_is_read)
{
	const odds::parsed_options p =
	        parse({"--from", "0x10", "--count=1000", "--threads", "3", "--csv", "--svg", "map.svg"});
	ASSERT_EQ(p.error, "");
	// The 0x prefix is read as hexadecimal: 0x10 is 16.
	EXPECT_EQ(p.opts.from, 16U);
	EXPECT_EQ(p.opts.seeds(), 1000U);
	EXPECT_EQ(p.opts.threads, 3U);
	EXPECT_TRUE(p.opts.csv);
	EXPECT_EQ(p.opts.svg_file, "map.svg");

	// Without --count the sweep runs to the last seed, so from 4294967295 it holds 4294967296 -
	// 4294967295 = 1 seed.
	EXPECT_EQ(parse({"--from", "4294967295"}).opts.seeds(), 1U);
	// 5 + 4294967291 = 4294967296, so the last seed is exactly 4294967295 and no error is given.
	EXPECT_EQ(parse({"--from", "5", "--count", "4294967291"}).error, "");
	EXPECT_EQ(parse({"--help"}).opts.what, odds::options::action::help);
	EXPECT_EQ(parse({"--version"}).opts.what, odds::options::action::version);
}

TEST(options, getopt_forms)
{
	// A case that leaves fields out keeps these defaults: seed 0, zero seeds, zero threads and an
	// empty --svg name.
	struct form_case {
		std::vector<const char *> args;
		std::uint32_t from = 0;
		std::uint64_t seeds = 0;
		unsigned threads = 0;
		const char *svg = "";
	};
	// The --svg cases show that a value is taken as it stands, whether it comes after = or as the
	// next word: "-", "-n" and "--from" are all file names there.
	const std::vector<form_case> cases = {
	        {{"--from=7", "--count=3"}, 7, 3},
	        {{"-f", "7", "-n", "3"}, 7, 3},
	        {{"-f7", "-n3", "-j2"}, 7, 3, 2},
	        {{"--fr", "7", "--cou=3", "--th", "2"}, 7, 3, 2}, // unambiguous abbreviations
	        {{"--svg", "-"}, 0, odds::seed_space, 0, "-"},
	        {{"--sv=-n"}, 0, odds::seed_space, 0, "-n"},
	        {{"--svg", "--from"}, 0, odds::seed_space, 0, "--from"}, // a value, not an option
	        {{
	                 "--count",
	                 "3",
	                 "--",
	         },
	         0,
	         3},
	};
	for (const form_case &c : cases) {
		const odds::parsed_options p = parse(c.args);
		// Cases are told apart by their first argument.
		SCOPED_TRACE(c.args.front());
		ASSERT_EQ(p.error, "");
		EXPECT_EQ(p.opts.from, c.from);
		EXPECT_EQ(p.opts.seeds(), c.seeds);
		EXPECT_EQ(p.opts.threads, c.threads);
		EXPECT_EQ(p.opts.svg_file, c.svg);
	}
	EXPECT_EQ(parse({"-h"}).opts.what, odds::options::action::help);
	EXPECT_EQ(parse({"-V"}).opts.what, odds::options::action::version);
	EXPECT_EQ(parse({"--vers"}).opts.what, odds::options::action::version);
	EXPECT_TRUE(parse({"--cs"}).opts.csv);
	// Each kernel is found by its own name, and the same entry of the table is returned, compared
	// by address.
	for (const odds::kernel &k : odds::all_kernels()) {
		const std::string name(k.name);
		EXPECT_EQ(parse({"--kernel", name.c_str()}).opts.chosen_kernel, &k);
	}
	EXPECT_EQ(parse({"--ker=portable"}).opts.chosen_kernel, odds::find_kernel("portable"));
	EXPECT_EQ(parse({}).opts.chosen_kernel, nullptr);
	// "help" as the kernel name asks for the list of kernels instead of a sweep.
	EXPECT_EQ(parse({"--kernel=help"}).opts.what, odds::options::action::list_kernels);
}

TEST(options, bad_command_lines)
{
	struct bad_case {
		std::vector<const char *> args;
		std::string error;
	};
	// The messages quote arguments as a shell would, so a quote or control character is shown
	// escaped and stays on the one line.
	const std::vector<bad_case> cases = {
	        {{"--frm", "3"}, "unknown option '--frm'"},
	        {{"-x"}, "unknown option '-x'"},
	        {{"seeds"}, "unexpected argument 'seeds'"},
	        {{"--svg", "a.svg", "--svg=b.svg"}, "--svg given twice: 'a.svg' and 'b.svg'"},
	        {{"--csv", "--svg", "-"}, "--csv and --svg - both want standard output"},
	        {{"--from"}, "option '--from' needs a value"},
	        {{"--csv=yes"}, "option '--csv' takes no value"},
	        {{"--from", "ten"}, "--from takes a seed from 0 to 4294967295, not 'ten'"},
	        {{"--from", "4294967296"}, "--from takes a seed from 0 to 4294967295, not '4294967296'"},
	        {{"--count", "0"}, "--count takes a number of seeds from 1 to 4294967296, not '0'"},
	        {{"--count", "4294967297"}, "--count takes a number of seeds from 1 to 4294967296, not '4294967297'"},
	        {{"--threads", "0"}, "--threads takes a number from 1 to 4096, not '0'"},
	        {{"--threads", "-2"}, "--threads takes a number from 1 to 4096, not '-2'"},
	        {{"--svg="}, "--svg needs a file name"},
	        {{"--from", "1", "--count", "4294967296"}, "4294967296 seeds from 1 run past seed 4294967295"},
	        {{"--from", "0xFFFFFFFF", "--count", "2"}, "2 seeds from 4294967295 run past seed 4294967295"},
	        {{"--kernel", "sse"}, "--kernel takes " + std::string(odds::kernel_names()) + ", not 'sse'"},
	        {{"--c", "3"}, "option '--c' is ambiguous; possibilities: '--count' '--csv'"},
	        {{"--c=3"}, "option '--c' is ambiguous; possibilities: '--count' '--csv'"},
	        {{"--bogus=3"}, "unknown option '--bogus'"},
	        {{"--help=me"}, "option '--help' takes no value"},
	        {{"-f"}, "option '-f' needs a value"},
	        {{"--thr"}, "option '--threads' needs a value"},
	        {{"-hq"}, "unknown option '-q'"},
	        {{"--", "--csv"}, "unexpected argument '--csv'"},
	        {{"-"}, "unexpected argument '-'"},
	        // Control characters in an argument cannot split the message
	        // line or reach the terminal.
	        {{"--from", "1\n2"}, R"(--from takes a seed from 0 to 4294967295, not '1'$'\n''2')"},
	        {{"\x1b[2J"}, R"(unexpected argument $'\033''[2J')"},
	        {{"it's"}, R"(unexpected argument 'it'\''s')"},
	};
	// The whole message is compared, so any change to its wording must be made here too.
	for (const bad_case &c : cases)
		EXPECT_EQ(parse(c.args).error, c.error);
}

} // namespace
