// What ladder-odds prints: the table of percentages with a summary, the
// exact counts as CSV, and the table as an SVG heat map.
#ifndef LADDER_ODDS_REPORT_HPP
#define LADDER_ODDS_REPORT_HPP

#include <odds/sweep/tally.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace odds {

// How a sweep ran, for its report.
struct sweep_facts {
	double seconds = 0;
	std::string_view kernel; // its name in the kernel table
	unsigned threads = 1;
};

// The percentage table, then the seeds swept, the invariants, the draws
// per generation, the elapsed time and the speed, the kernel and threads.
std::string text_report(const tally &t, std::uint32_t first, const sweep_facts &how);

// The exact counts: a header line, then one line per start post.
std::string csv_report(const tally &t);

// A standalone SVG heat map of the percentage table.
std::string svg_report(const tally &t, std::uint32_t first);

// What failed on the first seed that broke an invariant.
std::string failure_report(const tally &t);

} // namespace odds

#endif
