/*
 * Checks the reports odds makes from a tally. Sweeping seeds 0 and 1 gives counts small enough to
 * check by hand. The CSV must hold those exact counts. The text report must show them as
 * percentages with a summary built from the elapsed time, kernel name and thread count passed in.
 * The SVG must be a whole heat map, and failure_report must name a hand-built failed seed and its
 * fault.
 */
#include <odds/report.hpp>
#include <odds/sweep/plain.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

// A tally small enough to check by hand: seeds 0 and 1, whose bottom labels
// are C A E D B G H I J F and B A C D E H F J I G.
odds::tally worked_examples()
{
	// The end is exclusive: the text report calls this 2 seeds, 0 to 1.
	return odds::sweep_plainly(0, 2);
}

TEST(report, csv_holds_the_exact_counts)
{
	// Each row is a top label and each column a bottom position. For example, A comes second in
	// both seeds' bottom labels, so row A has 2 under B; D comes fourth in both, so row D has 2
	// under D.
	EXPECT_EQ(odds::csv_report(worked_examples()), "top,A,B,C,D,E,F,G,H,I,J\n"
	                                               "A,0,2,0,0,0,0,0,0,0,0\n"
	                                               "B,1,0,0,0,1,0,0,0,0,0\n"
	                                               "C,1,0,1,0,0,0,0,0,0,0\n"
	                                               "D,0,0,0,2,0,0,0,0,0,0\n"
	                                               "E,0,0,1,0,1,0,0,0,0,0\n"
	                                               "F,0,0,0,0,0,0,1,0,0,1\n"
	                                               "G,0,0,0,0,0,1,0,0,0,1\n"
	                                               "H,0,0,0,0,0,1,1,0,0,0\n"
	                                               "I,0,0,0,0,0,0,0,1,1,0\n"
	                                               "J,0,0,0,0,0,0,0,1,1,0\n");
}

TEST(report, text_shows_percentages_and_the_summary)
{
	// Two seeds in 0.5 s gives the 4 seeds per second expected below.
	const std::string text = odds::text_report(worked_examples(), 0, {0.5, "avx2", 3});
	EXPECT_NE(text.find("in percent of 2 seeds"), std::string::npos) << text;
	// A count of 2 out of 2 seeds shows as 100.00 percent.
	EXPECT_NE(text.find("\n  A   0.00 100.00   0.00"), std::string::npos) << text;
	EXPECT_NE(text.find("\n  D   0.00   0.00   0.00 100.00"), std::string::npos) << text;
	EXPECT_NE(text.find("seeds swept:          2 (0 to 1)\n"), std::string::npos) << text;
	EXPECT_NE(text.find("invariants:           held on every seed\n"), std::string::npos) << text;
	EXPECT_NE(text.find("draws per generation: 60 to 65\n"), std::string::npos) << text;
	EXPECT_NE(text.find("elapsed:              0.50 s, 4 seeds per second\n"), std::string::npos) << text;
	EXPECT_NE(text.find("kernel:               avx2\nthreads:              3\n"), std::string::npos) << text;
}

TEST(report, svg_is_a_complete_heat_map)
{
	const std::string svg = odds::svg_report(worked_examples(), 0);
	EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0U);
	EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
	std::size_t cells = 0;
	// Each of the 10 by 10 cells is drawn with a white stroke, so counting those strokes gives
	// 100.
	for (std::size_t at = svg.find("stroke=\"#ffffff\""); at != std::string::npos;
	     at = svg.find("stroke=\"#ffffff\"", at + 1))
		++cells;
	EXPECT_EQ(cells, 100U);
	// Counts of 2 and 1 out of 2 seeds give the 100.00 and 50.00 labels.
	EXPECT_NE(svg.find(">100.00</text>"), std::string::npos);
	EXPECT_NE(svg.find(">50.00</text>"), std::string::npos);
	EXPECT_NE(svg.find("linearGradient"), std::string::npos);
	EXPECT_NE(svg.find("post the path ends under"), std::string::npos);
}

TEST(report, failure_names_the_seed_and_the_fault)
{
	odds::tally t;
	t.failed = true;
	t.failed_seed = 42;
	// With 60 draws inside the range, the labels are the fault reported; in the second case the
	// labels pass, and 91 draws, outside 50 to 90, is named instead.
	t.failed_outcome = {0x98'7654'3200, 60};
	EXPECT_EQ(odds::failure_report(t),
	          "invariant failed on seed 42: the bottom labels AACDEFGHIJ are not a rearrangement of A to J");
	t.failed_outcome = {0x98'7654'3210, 91};
	EXPECT_EQ(odds::failure_report(t), "invariant failed on seed 42: generation took 91 draws, not 50 to 90");
}

} // namespace
