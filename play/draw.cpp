#include "draw.hpp"

#include "chances.hpp"
#include "labels.hpp"
#include "shape.hpp"

#include <cli/cli.hpp>
#include <ladder/ladder.hpp>

namespace play {

namespace {

// What is wrong with the number of names or with any label, or empty.
std::string labels_fault(const options &opts)
{
	const std::string range = std::to_string(min_posts) + " to " + std::to_string(max_posts);
	if (opts.names.empty())
		return "no names given";
	if (opts.names.size() < static_cast<std::size_t>(min_posts))
		return "only one name given, " + cli::quote(opts.names.front()) + ": a ladder needs " + range;
	if (opts.names.size() > static_cast<std::size_t>(max_posts))
		return std::to_string(opts.names.size()) + " names given: a ladder takes " + range;
	if (std::string fault = first_label_fault(opts.names, "name"); !fault.empty())
		return fault;
	if (std::string fault = first_label_fault(opts.outcomes, "outcome"); !fault.empty())
		return fault;
	if (opts.outcomes.size() > opts.names.size())
		return std::to_string(opts.outcomes.size()) + " outcomes for " + std::to_string(opts.names.size()) +
		       " names: give at most one outcome per name";
	return {};
}

struct rows_or_fault {
	int rows = 0;
	std::string fault;
};

// The rows to draw: --rows, the fewest fair ones for --fair, or the default.
rows_or_fault rows_to_draw(const options &opts)
{
	const int posts = static_cast<int>(opts.names.size());
	if (!opts.fair_points)
		return {opts.rows != 0 ? opts.rows : default_rows, {}};
	const int rows = fewest_fair_rows(posts, *opts.fair_points, max_rows);
	if (rows == 0)
		return {0, "no ladder of up to " + std::to_string(max_rows) + " rows puts every chance for " +
		                   std::to_string(posts) + " names within " + cli::quote(opts.fair_text) +
		                   " points of fair"};
	return {rows, {}};
}

} // namespace

// Built by appending: GCC 12 warns wrongly (-Wrestrict) about a string
// literal added to a temporary string once it inlines the copy.
std::string composed_draw::after_picture(const palette &colours) const
{
	std::string lines = "\n";
	lines += results_text(*record, colours);
	lines += '\n';
	lines += fairness_line(record->drawn.posts, record->rows, record->odds, record->fair_rows);
	lines += audit_line(*record);
	return lines;
}

composed_draw compose_draw(const options &opts, std::int64_t seconds)
{
	composed_draw out;
	if (out.error = labels_fault(opts); !out.error.empty())
		return out;
	const rows_or_fault rows = rows_to_draw(opts);
	if (out.error = rows.fault; !out.error.empty())
		return out;
	const int posts = static_cast<int>(opts.names.size());
	const std::vector<std::string> outcomes = pad_outcomes(opts.outcomes, opts.names.size());
	const odds_table odds = ideal_odds(posts, rows.rows);
	const int fair_rows = fewest_fair_rows(posts, default_fair_points, max_rows);
	const glyph_set &glyphs = opts.ascii ? ascii_glyphs : box_glyphs;
	if (opts.what == action::odds) {
		out.text = fairness_line(posts, rows.rows, spread_of(odds), fair_rows) + "\n" +
		           odds_text(opts.names, outcomes, odds, glyphs);
		return out;
	}

	draw_record &draw = out.record.emplace();
	draw.seconds = seconds;
	draw.seed = ladder::seed_from_clock(seconds);
	draw.rows = rows.rows;
	draw.names = opts.names;
	draw.outcomes = outcomes;
	draw.drawn = draw_shape(draw.seed, posts, rows.rows);
	draw.odds = spread_of(odds);
	draw.fair_rows = fair_rows;
	draw.command = rederive_command(seconds, rows.rows, opts.names, opts.outcomes);
	if (opts.json) {
		out.text = json_text(draw);
		return out;
	}
	const drawing &picture = out.picture.emplace(draw.drawn, draw.names, draw.outcomes, glyphs);
	picture.render(out.text, fully_revealed, opts.all ? reveal::together : reveal::one_by_one, palette{});
	out.text += out.after_picture(palette{});
	return out;
}

} // namespace play
