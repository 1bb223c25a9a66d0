// The picture of a drawn ladder: names centred above their posts, a line of
// box drawing per row with horizontal rungs, outcomes below, and each
// participant's path in a colour of its own as far as it has been
// revealed.  Lines are laid out on demand, so that a ladder of 10,000 rows
// costs no more memory than its board and its paths.
#ifndef LADDER_PLAY_DRAWING_HPP
#define LADDER_PLAY_DRAWING_HPP

#include "shape.hpp"

#include <ladder/ladder.hpp>
#include <picture/picture.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace play {

// The characters a picture is drawn with.
struct glyph_set {
	std::string_view post;
	std::string_view rung_right; // a post with a rung to its right
	std::string_view rung_left;  // a post with a rung to its left
	std::string_view rung;       // one column of a rung
	std::string_view ellipsis;
	int ellipsis_width;
};

// The posts are ladder's own box-drawing glyphs, in UTF-8.
constexpr std::string_view post_glyph(ladder::cell_code code) noexcept
{
	const auto &glyph = ladder::utf8_glyph_table[static_cast<std::size_t>(code)];
	return {glyph.data(), glyph.size()};
}

inline constexpr glyph_set box_glyphs = {post_glyph(ladder::cell_code::plain_post),
                                         post_glyph(ladder::cell_code::rung_right),
                                         post_glyph(ladder::cell_code::rung_left),
                                         "\u2500",
                                         "\u2026",
                                         1};
inline constexpr glyph_set ascii_glyphs = {"|", "|", "|", "-", "...", 3};

// The escape sequences that colour the paths, one per colour, and the one
// that ends a colour; no colours at all for plain text.
struct palette {
	std::vector<std::string> colours;
	std::string reset;

	[[nodiscard]] bool empty() const noexcept { return colours.empty(); }
};

// The order in which paths are revealed.
enum class reveal { one_by_one, together };

// A moment of the reveal: every step of every path before it is shown.
using moment = std::int64_t;
inline constexpr moment fully_revealed = INT64_MAX;

class drawing {
public:
	drawing(const shaped_ladder &drawn, const std::vector<std::string> &names,
	        const std::vector<std::string> &outcomes, const glyph_set &glyphs);

	// The picture's size in terminal columns and lines.
	[[nodiscard]] int width() const noexcept { return posts_ * pitch_ - 1; }
	[[nodiscard]] int height() const noexcept { return rows_ + 4; }

	// The first moment at which the whole picture is revealed.
	[[nodiscard]] moment reveal_length(reveal order) const noexcept;

	// Appends line `line` as it looks at the given moment, without its newline.
	void render_line(std::string &out, int line, moment at, reveal order, const palette &colours) const;

	// Appends the whole picture, each line ending in a newline.
	void render(std::string &out, moment at, reveal order, const palette &colours) const;

private:
	// The path at the given post just above the given row (rows_ for the
	// bottom of the ladder).
	[[nodiscard]] int path_at(int row, int post) const noexcept;
	// The path whose colour a cell shows at a moment: the later revealed of
	// two paths that share it, or -1 for neither yet.
	[[nodiscard]] int shown_path(int line, int first, int second, moment at, reveal order) const noexcept;
	void render_labels(std::string &out, const std::vector<std::string> &labels, int line, moment at, reveal order,
	                   const palette &colours) const;
	void render_board_line(std::string &out, int line, moment at, reveal order, const palette &colours) const;

	int posts_;
	int rows_;
	int pitch_ = 0;
	const glyph_set *glyphs_;
	std::vector<row_rungs> rungs_;
	std::vector<std::uint8_t> paths_; // (rows_ + 1) * posts_ path numbers
	std::vector<std::string> names_;
	std::vector<std::string> outcomes_;
};

} // namespace play

#endif
