// A room's link as a QR code, for a phone's camera across the table: the
// code from libqrencode, drawn here as SVG.
#ifndef LADDER_ROOM_QR_HPP
#define LADDER_ROOM_QR_HPP

#include <string>
#include <string_view>

namespace room {

// The QR code of the text as an SVG image, dark modules on white with the
// quiet zone the standard asks for; empty when the text cannot be encoded
// (too long) or the library fails.
std::string qr_svg(std::string_view text);

} // namespace room

#endif
