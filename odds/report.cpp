/*
 * Turns a finished tally into the four outputs of ladder-odds: a translated text table with its
 * summary, a CSV of the raw counts, an SVG heat map, and a message for the first seed that broke
 * an invariant. Every table has one row per start post and one column per end post, and each
 * percentage is that cell's count over t.seeds. svg_report builds the map by writing titles, cells
 * and legend into one string, in that order, then closing it. All three parts share the same
 * geometry constants and the same colour scale. The text report goes through the translation
 * calls, while the SVG strings are fixed English.
 */
#include "report.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace odds {

namespace {

// Sets the size of the square table, so it drives every loop and the grid's pixel width.
constexpr std::size_t posts = ladder::post_count;

using cli::append;

char label(std::size_t post)
{
	// Post 0 becomes 'A' and post 2 becomes 'C', in letter order.
	return static_cast<char>('A' + post);
}

double percent(const tally &t, std::size_t start, std::size_t end)
{
	// With no seeds every cell is 0 rather than a division by zero; 250 of 1,000 seeds gives 25.0.
	return t.seeds == 0 ? 0.0 : 100.0 * static_cast<double>(t.counts[start][end]) / static_cast<double>(t.seeds);
}

// 1234567 as "1,234,567".
std::string grouped(std::uint64_t n)
{
	const std::string digits = std::to_string(n);
	std::string out;
	for (std::size_t i = 0; i < digits.size(); ++i) {
		// A comma goes before each digit that has a multiple of three digits from it to the end.
		// For "1234567" (7 digits) that is i = 1 and i = 4, which gives 1,234,567.
		if (i != 0 && (digits.size() - i) % 3 == 0)
			out += ',';
		out += digits[i];
	}
	return out;
}

// "1 seed", "2 seeds", "1,234 seeds", for the heat map, which is a file
// in English whatever the reader's language.
std::string seeds_text(std::uint64_t n)
{
	return grouped(n) + (n == 1 ? " seed" : " seeds");
}

} // namespace

std::string text_report(const tally &t, std::uint32_t first, const sweep_facts &how)
{
	std::string out;
	// n_ chooses the singular or plural form from the count, while the figure itself is printed
	// grouped through %s.
	append(out,
	       n_("Where each path ends, in percent of %s seed", "Where each path ends, in percent of %s seeds",
	          static_cast<unsigned long>(t.seeds)),
	       grouped(t.seeds).c_str());
	out += '\n';
	out += _("(rows: the top label where a path starts; columns: the post it ends under)");
	out += "\n\n   ";
	for (std::size_t end = 0; end < posts; ++end)
		append(out, "%7c", label(end));
	out += '\n';
	for (std::size_t start = 0; start < posts; ++start) {
		append(out, "%3c", label(start));
		for (std::size_t end = 0; end < posts; ++end)
			append(out, "%7.2f", percent(t, start, end));
		out += '\n';
	}
	// t.seeds is 64-bit, so the sum is 64-bit too, and a sweep reaching the top of the 32-bit seed
	// range prints its real last seed.
	const std::uint64_t last = first + t.seeds - 1;
	// TRANSLATORS: the summary under the table, a line each; the values
	// of its lines stand in one column.
	out += '\n';
	append(out, _("seeds swept:          %s (%u to %llu)"), grouped(t.seeds).c_str(), static_cast<unsigned>(first),
	       static_cast<unsigned long long>(last));
	out += '\n';
	out += t.failed ? _("invariants:           FAILED") : _("invariants:           held on every seed");
	out += '\n';
	append(out, _("draws per generation: %d to %d"), t.fewest_draws(), t.most_draws());
	out += '\n';
	// A zero elapsed time gives a rate of 0 instead of a division by zero. The rate is then cut
	// down to whole seeds per second.
	const double rate = how.seconds > 0 ? static_cast<double>(t.seeds) / how.seconds : 0.0;
	append(out, _("elapsed:              %.2f s, %s seeds per second"), how.seconds,
	       grouped(static_cast<std::uint64_t>(rate)).c_str());
	out += '\n';
	// A string_view need not end in a null character, so its length is passed explicitly with
	// %.*s.
	append(out, _("kernel:               %.*s"), static_cast<int>(how.kernel.size()), how.kernel.data());
	out += '\n';
	append(out, _("threads:              %u"), how.threads);
	out += '\n';
	return out;
}

std::string csv_report(const tally &t)
{
	// The header reads "top" and then one letter per end post. The raw counts follow, so exact
	// figures survive where the text table rounds to two decimals.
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

namespace {

// The heat map's geometry, in pixels.
constexpr int cell = 56;
constexpr int grid_left = 90;
constexpr int grid_top = 110;
constexpr int grid = cell * static_cast<int>(posts);
// The legend stands 40 px right of the grid, and the width leaves 150 px for it and its tick
// labels.
constexpr int legend_x = grid_left + grid + 40;
constexpr int svg_width = legend_x + 150;
constexpr int svg_height = grid_top + grid + 24;

// The colour scale is the same on every map, so that maps compare: white at
// the fair 10 %, deepening to blue at 0 % and to red at 30 % and above.
constexpr double fair_percent = 100.0 / static_cast<double>(posts);
constexpr double scale_top = 30;

struct rgb {
	int red, green, blue;
};
constexpr rgb cold = {33, 102, 172};
constexpr rgb fair = {247, 247, 247};
constexpr rgb hot = {178, 24, 43};

// Where a value lies on the scale: -1 at 0 %, 0 at fair, 1 at the top.
double scale_position(double value)
{
	// If fair_percent is 10: a value of 5 gives 5/10 - 1 = -0.5, a value of 20 gives
	// (20-10)/(30-10) = 0.5, and 45 is clamped to 1.
	if (value <= fair_percent)
		return std::clamp(value / fair_percent - 1, -1.0, 0.0);
	return std::clamp((value - fair_percent) / (scale_top - fair_percent), 0.0, 1.0);
}

void append_colour(std::string &out, double value)
{
	const double f = scale_position(value);
	const rgb &end = f < 0 ? cold : hot;
	const double d = std::abs(f);
	// Each channel moves from the fair colour toward the end colour in proportion to d. At d = 0.5
	// the red channel toward hot is 247 + (178-247)*0.5 = 212.5, which lround makes 213.
	const auto mix = [d](int from, int to) { return static_cast<int>(std::lround(from + (to - from) * d)); };
	append(out, "#%02x%02x%02x", mix(fair.red, end.red), mix(fair.green, end.green), mix(fair.blue, end.blue));
}

void svg_titles(std::string &out, const tally &t, std::uint32_t first)
{
	append(out,
	       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
	       "font-family=\"sans-serif\">\n",
	       svg_width, svg_height, svg_width, svg_height);
	append(out, "<rect width=\"%d\" height=\"%d\" fill=\"#ffffff\"/>\n", svg_width, svg_height);
	append(out,
	       "<text x=\"%d\" y=\"30\" font-size=\"18\" font-weight=\"bold\">Where each path ends, in "
	       "percent</text>\n",
	       grid_left);
	append(out,
	       "<text x=\"%d\" y=\"52\" font-size=\"13\">%s, %s to %s; a fair ladder gives %.0f %% everywhere</text>\n",
	       grid_left, seeds_text(t.seeds).c_str(), grouped(first).c_str(), grouped(first + t.seeds - 1).c_str(),
	       fair_percent);
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"14\" text-anchor=\"middle\">post the path ends under</text>\n",
	       grid_left + grid / 2, grid_top - 34);
	append(out,
	       R"svg(<text x="24" y="%d" font-size="14" text-anchor="middle" transform="rotate(-90 24 %d)">)svg"
	       "post the path starts at</text>\n",
	       grid_top + grid / 2, grid_top + grid / 2);
	for (std::size_t i = 0; i < posts; ++i) {
		const int at = static_cast<int>(i) * cell + cell / 2;
		append(out, "<text x=\"%d\" y=\"%d\" font-size=\"15\" text-anchor=\"middle\">%c</text>\n",
		       grid_left + at, grid_top - 10, label(i));
		append(out, "<text x=\"%d\" y=\"%d\" font-size=\"15\" text-anchor=\"middle\">%c</text>\n",
		       grid_left - 16, grid_top + at + 5, label(i));
	}
}

void svg_cells(std::string &out, const tally &t)
{
	for (std::size_t s = 0; s < posts; ++s) {
		for (std::size_t e = 0; e < posts; ++e) {
			const double value = percent(t, s, e);
			const int x = grid_left + static_cast<int>(e) * cell;
			const int y = grid_top + static_cast<int>(s) * cell;
			// The raw string leaves the fill attribute open, and the next call writes the colour
			// into it.
			append(out, R"(<rect x="%d" y="%d" width="%d" height="%d" fill=")", x, y, cell, cell);
			append_colour(out, value);
			out += "\" stroke=\"#ffffff\"/>\n";
			append(out,
			       "<text x=\"%d\" y=\"%d\" font-size=\"12\" text-anchor=\"middle\" "
			       "fill=\"%s\">%.2f</text>\n",
			       x + cell / 2, y + cell / 2 + 4,
			       std::abs(scale_position(value)) > 0.6 ? "#ffffff" : "#000000", value);
		}
	}
}

// A vertical scale from 30 % and above down to 0 %, white at the fair
// 10 %, with a tick every 5 %.
void svg_legend(std::string &out)
{
	const auto y_of = [](double value) {
		// scale_top lands on the grid's top edge and 0 on its bottom. With scale_top 30, a value
		// of 15 lands at grid_top + grid/2.
		return grid_top + static_cast<int>(std::lround(grid * (1 - value / scale_top)));
	};
	append(out, R"(<defs><linearGradient id="scale" x1="0" y1="0" x2="0" y2="1">)");
	for (const double value : {scale_top, fair_percent, 0.0}) {
		// Offsets run from 0 at the top (scale_top) to 1 at the bottom (0 %), with the fair colour
		// at the stop between them. This makes the bar's colours match the cells'.
		append(out, R"(<stop offset="%.4f" stop-color=")", 1 - value / scale_top);
		append_colour(out, value);
		out += "\"/>";
	}
	out += "</linearGradient></defs>\n";
	append(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">percent</text>\n", legend_x, grid_top - 10);
	append(out, "<rect x=\"%d\" y=\"%d\" width=\"24\" height=\"%d\" fill=\"url(#scale)\" stroke=\"#888888\"/>\n",
	       legend_x, grid_top, grid);
	for (int tick = 0; tick <= static_cast<int>(scale_top); tick += 5) {
		const int y = y_of(tick);
		append(out, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#444444\"/>\n", legend_x + 24, y,
		       legend_x + 30, y);
		// A tick gets the " fair" note only when it equals the truncated fair_percent, and the top
		// tick gets " and above".
		const char *note = tick == static_cast<int>(fair_percent) ? " fair"
		                   : tick == static_cast<int>(scale_top)  ? " and above"
		                                                          : "";
		append(out, "<text x=\"%d\" y=\"%d\" font-size=\"12\">%d %%%s</text>\n", legend_x + 34, y + 4, tick,
		       note);
	}
}

} // namespace

std::string svg_report(const tally &t, std::uint32_t first)
{
	std::string out;
	// svg_titles opens the svg element, so it must come first, and the closing tag is added only
	// after the legend.
	svg_titles(out, t, first);
	svg_cells(out, t);
	svg_legend(out);
	out += "</svg>\n";
	return out;
}

std::string failure_report(const tally &t)
{
	std::string out;
	const auto seed = static_cast<unsigned>(t.failed_seed);
	const outcome &o = t.failed_outcome;
	// An out-of-range draw count is reported on its own; otherwise the message spells out the
	// bottom labels instead.
	if (o.draws < min_draws || o.draws > max_draws) {
		append(out, _("invariant failed on seed %u: generation took %d draws, not %d to %d"), seed, o.draws,
		       min_draws, max_draws);
		return out;
	}
	std::string labels;
	for (int q = 0; q < ladder::post_count; ++q)
		labels += start_of(o, q) < ladder::post_count ? label(static_cast<std::size_t>(start_of(o, q))) : '?';
	append(out, _("invariant failed on seed %u: the bottom labels %s are not a rearrangement of A to J"), seed,
	       labels.c_str());
	return out;
}

} // namespace odds
