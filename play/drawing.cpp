/*
 * Lays a drawn ladder out as text lines, colouring each path by how far a reveal has got. The
 * constructor shortens the labels, sets the column pitch and traces every path once into a table
 * of which path stands at each post below each row. render() walks the lines top to bottom: names,
 * a spacer, one line per row of rungs, a spacer, then outcomes. Every cell asks shown_path() which
 * path's colour it shows at a given moment of the reveal.
 */
#include "drawing.hpp"

#include "labels.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace play {

namespace {

// Writes one line of cells, switching colour only where it changes and
// leaving out the blanks at the end of the line.
class line_writer {
public:
	// Keeps references to the output and the palette, so both must outlive the writer.
	line_writer(std::string &out, const palette &colours) noexcept : out_(out), colours_(colours) {}

	// Blanks are only counted here; put() writes them, so blanks with nothing after them on the
	// line are never written.
	void skip(int columns) noexcept { blanks_ += columns; }

	void put(std::string_view text, int path)
	{
		out_.append(static_cast<std::size_t>(blanks_), ' ');
		blanks_ = 0;
		// With an empty palette no escape is written. A path below zero stands for "nothing
		// revealed" and switches back to the reset.
		if (!colours_.empty() && path != current_) {
			// Paths beyond the palette's size reuse its colours in turn.
			out_ += path < 0 ? colours_.reset
			                 : colours_.colours[static_cast<std::size_t>(path) % colours_.colours.size()];
			current_ = path;
		}
		out_ += text;
	}

	void finish()
	{
		// Leaves the terminal uncoloured at the end of each line.
		if (current_ >= 0)
			out_ += colours_.reset;
		current_ = -1;
	}

private:
	std::string &out_;
	const palette &colours_;
	int current_ = -1;
	int blanks_ = 0;
};

} // namespace

drawing::drawing(const shaped_ladder &drawn, const std::vector<std::string> &names,
                 const std::vector<std::string> &outcomes, const glyph_set &glyphs)
    : posts_(drawn.posts), rows_(static_cast<int>(drawn.rows.size())), glyphs_(&glyphs), rungs_(drawn.rows)
{
	int widest = 0;
	// Shortens every label to label_cap and tracks the widest, so all posts share one pitch.
	const auto shortened = [&](const std::string &label) {
		std::string text = shorten(label, label_cap, glyphs.ellipsis, glyphs.ellipsis_width);
		widest = std::max(widest, label_width(text));
		return text;
	};
	for (const std::string &name : names)
		names_.push_back(shortened(name));
	for (const std::string &outcome : outcomes)
		outcomes_.push_back(shortened(outcome));
	// A rung of at least three columns, and a blank between neighbouring labels.
	pitch_ = std::max(widest + 1, 4);

	const auto posts = static_cast<std::size_t>(posts_);
	// Holds rows_+1 lines of posts_ entries: entry (r, p) is the path at post p above row r, and
	// the last line is under the bottom row. Row 0 is each path at its own post.
	paths_.resize((static_cast<std::size_t>(rows_) + 1) * posts);
	std::vector<int> post_of(posts);
	std::iota(post_of.begin(), post_of.end(), 0);
	for (std::size_t path = 0; path < posts; ++path)
		paths_[path] = static_cast<std::uint8_t>(path);
	// Below each row, every post records the path that is there.
	const auto record = [this, posts](int row, const std::vector<int> &where) {
		// follow_paths reports, per row, the post each path moved to; this inverts that into the
		// post-to-path table.
		std::uint8_t *below = &paths_[(static_cast<std::size_t>(row) + 1) * posts];
		for (std::size_t path = 0; path < posts; ++path)
			below[static_cast<std::size_t>(where[path])] = static_cast<std::uint8_t>(path);
	};
	ladder::follow_paths(post_of, rows_, rung_crossing(rungs_), record);
}

moment drawing::reveal_length(reveal order) const noexcept
{
	// One by one, every path takes a full height of moments in turn.
	return order == reveal::together ? height() : moment{height()} * posts_;
}

int drawing::path_at(int row, int post) const noexcept
{
	return paths_[static_cast<std::size_t>(row) * static_cast<std::size_t>(posts_) +
	              static_cast<std::size_t>(post)];
}

int drawing::shown_path(int line, int first, int second, moment at, reveal order) const noexcept
{
	const auto revealed_at = [&](int path) {
		return order == reveal::together ? moment{line} : moment{path} * height() + line;
	};
	int shown = -1;
	moment latest = -1;
	for (const int path : {first, second}) {
		// Of two revealed paths sharing a cell (a rung), the later revealed one wins; if neither
		// is revealed yet, the result is -1.
		if (path < 0 || revealed_at(path) >= at || revealed_at(path) < latest)
			continue;
		shown = path;
		latest = revealed_at(path);
	}
	return shown;
}

void drawing::render_labels(std::string &out, const std::vector<std::string> &labels, int line, moment at, reveal order,
                            const palette &colours) const
{
	line_writer writer(out, colours);
	int column = 0;
	const int centre = (pitch_ - 1) / 2;
	for (int post = 0; post < posts_; ++post) {
		const std::string &label = labels[static_cast<std::size_t>(post)];
		const int columns = label_width(label);
		// Centres the label under its post. With pitch 6 and centre 2, a label 3 columns wide at
		// post 1 starts at column 7.
		const int start = post * pitch_ + centre - columns / 2;
		writer.skip(start - column);
		// A name starts its path; an outcome shows the path that ends there.
		const int path = line == 0 ? post : path_at(rows_, post);
		writer.put(label, shown_path(line, path, -1, at, order));
		column = start + columns;
	}
	writer.finish();
}

void drawing::render_board_line(std::string &out, int line, moment at, reveal order, const palette &colours) const
{
	line_writer writer(out, colours);
	const int centre = (pitch_ - 1) / 2;
	// The lines between the labels and the rows have posts only; the
	// bottom one shows the paths below the last row.
	const bool spacer = line == 1 || line == rows_ + 2;
	// The top spacer shows the paths above row 0. A rung line L draws row L-2, so the bottom
	// spacer reads the table's last line, under every row.
	const int row = line == 1 ? 0 : line - 2;
	const row_rungs rungs = spacer ? 0 : rungs_[static_cast<std::size_t>(row)];
	writer.skip(centre);
	for (int post = 0; post < posts_; ++post) {
		// Bit p of the row's mask is a rung from post p to post p+1.
		const bool right = (rungs >> static_cast<unsigned>(post) & 1U) != 0;
		const bool left = post > 0 && (rungs >> static_cast<unsigned>(post - 1) & 1U) != 0;
		if (right) {
			const int path = shown_path(line, path_at(row, post), path_at(row, post + 1), at, order);
			writer.put(glyphs_->rung_right, path);
			// The rung fills the whole pitch, so no skip follows it.
			for (int column = 1; column < pitch_; ++column)
				writer.put(glyphs_->rung, path);
			continue;
		}
		if (left)
			writer.put(glyphs_->rung_left,
			           shown_path(line, path_at(row, post - 1), path_at(row, post), at, order));
		else
			writer.put(glyphs_->post, shown_path(line, path_at(row, post), -1, at, order));
		writer.skip(pitch_ - 1);
	}
	writer.finish();
}

void drawing::render_line(std::string &out, int line, moment at, reveal order, const palette &colours) const
{
	if (line == 0)
		render_labels(out, names_, line, at, order, colours);
	else if (line == height() - 1)
		render_labels(out, outcomes_, line, at, order, colours);
	else
		render_board_line(out, line, at, order, colours);
}

void drawing::render(std::string &out, moment at, reveal order, const palette &colours) const
{
	for (int line = 0; line < height(); ++line) {
		render_line(out, line, at, order, colours);
		out += '\n';
	}
}

} // namespace play
