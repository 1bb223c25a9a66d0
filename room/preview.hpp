// The picture a chat shows for a room's link (Open Graph's og:image): the
// bet's title and, once the room has drawn, who got what, as a PNG drawn
// with Pango and Cairo, so that Hangul and kana are shaped as the page
// shapes them.
#ifndef LADDER_ROOM_PREVIEW_HPP
#define LADDER_ROOM_PREVIEW_HPP

#include <string>
#include <vector>

namespace room::network {

// What the picture says: a title, a line under it, and up to a few lines
// more, each cut short with an ellipsis where it does not fit.
struct preview_text {
	std::string title;
	std::string subtitle;
	std::vector<std::string> lines;
	std::string footer; // the site's name, at the foot
};

// The picture's size, the one chats show best (1.91:1).
inline constexpr int preview_width = 1200;
inline constexpr int preview_height = 630;

// Draws the text as a PNG of preview_width by preview_height; empty when
// Cairo cannot (out of memory).
std::string preview_png(const preview_text &text);

} // namespace room::network

#endif
