#include "qr.hpp"

#include <cli/cli.hpp>

#include <qrencode.h>

#include <memory>
#include <string>

namespace room {

namespace {

// Four modules of light around the code, as the standard asks, so that a
// camera finds its edges on any background.
constexpr int quiet_zone = 4;

struct code_free {
	void operator()(QRcode *code) const noexcept { QRcode_free(code); }
};

} // namespace

std::string qr_svg(std::string_view text)
{
	// libqrencode reads a C string; a link holds no NUL.
	const std::string data(text);
	const std::unique_ptr<QRcode, code_free> code(QRcode_encodeString8bit(data.c_str(), 0, QR_ECLEVEL_M));
	if (!code)
		return {};
	const int width = code->width;
	const int side = width + 2 * quiet_zone;
	const std::string side_text = std::to_string(side);
	std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )" + side_text + " " + side_text +
	                  R"(" shape-rendering="crispEdges"><rect width="100%" height="100%" fill="#fff"/>)"
	                  R"(<path fill="#000" d=")";
	// A module is dark when the lowest bit of its byte is set; a run of
	// dark modules on a row is one rectangle.
	for (int y = 0; y < width; ++y)
		for (int x = 0; x < width;) {
			if ((code->data[y * width + x] & 1U) == 0) {
				++x;
				continue;
			}
			const int start = x;
			while (x < width && (code->data[y * width + x] & 1U) != 0)
				++x;
			cli::append(svg, "M%d %dh%dv1h-%dz", start + quiet_zone, y + quiet_zone, x - start, x - start);
		}
	svg += R"("/></svg>)"
	       "\n";
	return svg;
}

} // namespace room
