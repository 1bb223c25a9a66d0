// The picture of one lottery as the bytes that go to standard output: the
// top labels, ten board lines of code page 949 box-drawing glyphs, and the
// bottom labels.
#ifndef LADDER_CONSOLE_PICTURE_HPP
#define LADDER_CONSOLE_PICTURE_HPP

#include <ladder/ladder.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace console {

// Each glyph is two bytes of code page 949 (Unified Hangul Code), indexed by
// cell code: a plain post, a rung to the left, a rung to the right.
using glyph = std::array<char, 2>;
inline constexpr std::array<glyph, 3> glyph_table = {{
        {'\xA6', '\xA2'}, // BOX DRAWINGS LIGHT VERTICAL
        {'\xA6', '\xA9'}, // BOX DRAWINGS LIGHT VERTICAL AND LEFT
        {'\xA6', '\xA7'}, // BOX DRAWINGS LIGHT VERTICAL AND RIGHT
}};

// A label line is " A B ..." and a board line is ten glyphs; every line but
// the last ends in a newline, so the picture is 21 + 10 * 21 + 20 bytes.
inline constexpr std::size_t line_body_size = std::size_t{2} * ladder::post_count;
inline constexpr std::size_t picture_size = (line_body_size + 1) * (ladder::row_count + 1) + line_body_size;

using picture = std::array<char, picture_size>;

// Lays out the picture of a drawn lottery.
constexpr picture render_picture(const ladder::lottery &drawn) noexcept
{
	picture out{};
	std::size_t at = 0;
	const auto put_labels = [&](const ladder::labels &row) {
		for (const char label : row) {
			out[at++] = ' ';
			out[at++] = label;
		}
	};

	put_labels(drawn.top_labels);
	out[at++] = '\n';
	for (int row = 0; row < ladder::row_count; ++row) {
		for (int post = 0; post < ladder::post_count; ++post) {
			const glyph &g = glyph_table[static_cast<std::size_t>(drawn.rungs.at(row, post))];
			out[at++] = g[0];
			out[at++] = g[1];
		}
		out[at++] = '\n';
	}
	put_labels(drawn.bottom_labels);
	return out;
}

constexpr std::string_view as_bytes(const picture &p) noexcept
{
	return {p.data(), p.size()};
}

} // namespace console

#endif
