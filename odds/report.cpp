#include "report.hpp"

#include <cli/cli.hpp>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace odds {

namespace {

constexpr std::size_t posts = ladder::post_count;

using cli::append;

char label(std::size_t post)
{
	return static_cast<char>('A' + post);
}

double percent(const tally &t, std::size_t start, std::size_t end)
{
	return t.seeds == 0 ? 0.0 : 100.0 * static_cast<double>(t.counts[start][end]) / static_cast<double>(t.seeds);
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n)
{
	const std::string digits = std::to_string(n);
	std::string out;
	for (std::size_t i = 0; i < digits.size(); ++i) {
		if (i != 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return out;
}

} // namespace

std::string text_report(const tally &t, std::uint32_t first, const sweep_facts &how)
{
	std::string out;
	append(out, "Where each path ends, in percent of %s seeds\n", grouped(t.seeds).c_str());
	out += "(rows: the top label where a path starts; columns: the post it ends under)\n\n   ";
	for (std::size_t end = 0; end < posts; ++end)
		append(out, "%7c", label(end));
	out += '\n';
	for (std::size_t start = 0; start < posts; ++start) {
		append(out, "%3c", label(start));
		for (std::size_t end = 0; end < posts; ++end)
			append(out, "%7.2f", percent(t, start, end));
		out += '\n';
	}
	const std::uint64_t last = first + t.seeds - 1;
	append(out, "\nseeds swept:          %s (%" PRIu32 " to %" PRIu64 ")\n", grouped(t.seeds).c_str(), first, last);
	append(out, "invariants:           %s\n", t.failed ? "FAILED" : "held on every seed");
	append(out, "draws per generation: %d to %d\n", t.fewest_draws(), t.most_draws());
	const double rate = how.seconds > 0 ? static_cast<double>(t.seeds) / how.seconds : 0.0;
	append(out, "elapsed:              %.2f s, %s seeds per second\n", how.seconds,
	       grouped(static_cast<std::uint64_t>(rate)).c_str());
	append(out, "kernel:               %.*s\nthreads:              %u\n", static_cast<int>(how.kernel.size()),
	       how.kernel.data(), how.threads);
	return out;
}

std::string csv_report(const tally &t)
{
	std::string out = "top";
	for (std::size_t end = 0; end < posts; ++end)
		append(out, ",%c", label(end));
	out += '\n';
	for (std::size_t start = 0; start < posts; ++start) {
		out += label(start);
		for (std::size_t end = 0; end < posts; ++end)
			append(out, ",%" PRIu64, t.counts[start][end]);
		out += '\n';
	}
	return out;
}

std::string svg_report(const tally &t, std::uint32_t first)
{
	constexpr int cell = 56;
	constexpr int left = 90;
	constexpr int top = 110;
	constexpr int grid = cell * static_cast<int>(posts);
	constexpr int legend_x = left + grid + 40;
	constexpr int width = legend_x + 110;
	constexpr int height = top + grid + 60;

	double highest = 0;
	for (std::size_t s = 0; s < posts; ++s)
		for (std::size_t e = 0; e < posts; ++e)
			highest = std::max(highest, percent(t, s, e));
	if (highest <= 0)
		highest = 1;

	// White for 0 %, deepening to dark blue at the highest value.
	const auto colour = [&](double value, std::string &out) {
		const double f = std::clamp(value / highest, 0.0, 1.0);
		const auto mix = [f](int from, int to) {
			return static_cast<int>(std::lround(from + (to - from) * f));
		};
		append(out, "#%02x%02x%02x", mix(255, 8), mix(255, 48), mix(255, 107));
	};

	std::string out;
	append(out,
	       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
	       "font-family=\"sans-serif\">\n",
	       width, height, width, height);
	append(out, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", width, height);
	append(out,
	       "<text x=\"%d\" y=\"30\" font-size=\"18\" font-weight=\"bold\">Where each path ends, in "
	       "percent</text>\n",
	       left);
	append(out,
	       "<text x=\"%d\" y=\"52\" font-size=\"13\">%s seeds, %" PRIu32 " to %" PRIu64
	       "; rows: start post, columns: end post</text>\n",
	       left, grouped(t.seeds).c_str(), first, first + t.seeds - 1);
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"14\" text-anchor=\"middle\">post the path ends under</text>\n",
	       left + grid / 2, top - 34);
	append(out,
	       R"svg(<text x="24" y="%d" font-size="14" text-anchor="middle" transform="rotate(-90 24 %d)">)svg"
	       "post the path starts at</text>\n",
	       top + grid / 2, top + grid / 2);
	for (std::size_t i = 0; i < posts; ++i) {
		const int at = static_cast<int>(i) * cell + cell / 2;
		append(out, "<text x=\"%d\" y=\"%d\" font-size=\"15\" text-anchor=\"middle\">%c</text>\n", left + at,
		       top - 10, label(i));
		append(out, "<text x=\"%d\" y=\"%d\" font-size=\"15\" text-anchor=\"middle\">%c</text>\n", left - 16,
		       top + at + 5, label(i));
	}
	for (std::size_t s = 0; s < posts; ++s) {
		for (std::size_t e = 0; e < posts; ++e) {
			const double value = percent(t, s, e);
			const int x = left + static_cast<int>(e) * cell;
			const int y = top + static_cast<int>(s) * cell;
			append(out, R"(<rect x="%d" y="%d" width="%d" height="%d" fill=")", x, y, cell, cell);
			colour(value, out);
			out += "\" stroke=\"#ffffff\"/>\n";
			append(out,
			       "<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"middle\" "
			       "fill=\"%s\">%.2f</text>\n",
			       x + cell / 2, y + cell / 2 + 4, value > highest * 0.55 ? "#ffffff" : "#000000", value);
		}
	}

	// The legend: a vertical scale from the highest value down to 0 %.
	out += R"(<defs><linearGradient id="scale" x1="0" y1="0" x2="0" y2="1">)"
	       R"(<stop offset="0" stop-color=")";
	colour(highest, out);
	out += R"("/><stop offset="1" stop-color=")";
	colour(0, out);
	out += "\"/></linearGradient></defs>\n";
	append(out, "<rect x=\"%d\" y=\"%d\" width=\"24\" height=\"%d\" fill=\"url(#scale)\" stroke=\"#888888\"/>\n",
	       legend_x, top, grid);
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">%.2f %%</text>\n", legend_x + 32, top + 10, highest);
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">0 %%</text>\n", legend_x + 32, top + grid);
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">percent</text>\n", legend_x, top - 10);
	out += "</svg>\n";
	return out;
}

std::string failure_report(const tally &t)
{
	std::string out;
	append(out, "invariant failed on seed %" PRIu32 ": ", t.failed_seed);
	const outcome &o = t.failed_outcome;
	if (o.draws < min_draws || o.draws > max_draws) {
		append(out, "generation took %d draws, not %d to %d", o.draws, min_draws, max_draws);
		return out;
	}
	out += "the bottom labels ";
	for (int q = 0; q < ladder::post_count; ++q)
		out += start_of(o, q) < ladder::post_count ? label(static_cast<std::size_t>(start_of(o, q))) : '?';
	out += " are not a rearrangement of A to J";
	return out;
}

} // namespace odds
