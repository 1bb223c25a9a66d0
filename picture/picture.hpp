// The picture of one lottery as the bytes that go to standard output: the
// top labels, ten board lines of box-drawing glyphs, and the bottom labels.
// ladder writes the glyphs in code page 949; ladder-replay can also write
// them in UTF-8 for today's terminals.  The picture is laid out in a
// fixed-size array, so that it leaves the process in one write.
#ifndef LADDER_PICTURE_PICTURE_HPP
#define LADDER_PICTURE_PICTURE_HPP

#include <ladder/ladder.hpp>

#include <array>
#include <cstddef>
#include <string_view>

namespace ladder {

// Glyphs indexed by cell code: a plain post, a rung to the left, a rung to
// the right.
template <std::size_t Bytes>
using glyph_set = std::array<std::array<char, Bytes>, 3>;

// Each glyph is two bytes of code page 949 (Unified Hangul Code).
inline constexpr glyph_set<2> glyph_table = {{
        {'\xA6', '\xA2'}, // BOX DRAWINGS LIGHT VERTICAL
        {'\xA6', '\xA9'}, // BOX DRAWINGS LIGHT VERTICAL AND LEFT
        {'\xA6', '\xA7'}, // BOX DRAWINGS LIGHT VERTICAL AND RIGHT
}};

// The same characters in UTF-8: U+2502, U+2524 and U+251C.
inline constexpr glyph_set<3> utf8_glyph_table = {{
        {'\xE2', '\x94', '\x82'},
        {'\xE2', '\x94', '\xA4'},
        {'\xE2', '\x94', '\x9C'},
}};

// A label line is " A B ..." and a board line is ten glyphs; every line but
// the last ends in a newline.
inline constexpr std::size_t label_line_size = std::size_t{2} * ladder::post_count;

constexpr std::size_t picture_size_for(std::size_t glyph_bytes) noexcept
{
	const std::size_t board_line_size = glyph_bytes * ladder::post_count;
	return (label_line_size + 1) + (board_line_size + 1) * ladder::row_count + label_line_size;
}

// 21 + 10 * 21 + 20 bytes in code page 949.
inline constexpr std::size_t picture_size = picture_size_for(2);

template <std::size_t Bytes>
using picture_of = std::array<char, picture_size_for(Bytes)>;

using picture = picture_of<2>;

// Lays out the picture of a drawn lottery with the given glyphs.
template <std::size_t Bytes>
constexpr picture_of<Bytes> render_picture(const ladder::lottery &drawn, const glyph_set<Bytes> &glyphs) noexcept
{
	picture_of<Bytes> out{};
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
		for (int post = 0; post < ladder::post_count; ++post)
			for (const char byte : glyphs[static_cast<std::size_t>(drawn.rungs.at(row, post))])
				out[at++] = byte;
		out[at++] = '\n';
	}
	put_labels(drawn.bottom_labels);
	return out;
}

// The picture that ladder writes, in code page 949.
constexpr picture render_picture(const ladder::lottery &drawn) noexcept
{
	return render_picture(drawn, glyph_table);
}

template <std::size_t Size>
constexpr std::string_view as_bytes(const std::array<char, Size> &p) noexcept
{
	return {p.data(), p.size()};
}

} // namespace ladder

#endif
