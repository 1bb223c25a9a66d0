#include "preview.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <span>
#include <string>

namespace room::network {

namespace {

constexpr int margin = 64;
// The lines under the title that fit the picture; more are left to the page.
constexpr std::size_t most_lines = 6;

using surface_ptr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using context_ptr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using layout_ptr = std::unique_ptr<PangoLayout, decltype(&g_object_unref)>;
using font_ptr = std::unique_ptr<PangoFontDescription, decltype(&pango_font_description_free)>;

// Writes one paragraph at y, in the font and colour given, cut with an
// ellipsis at the picture's width and after `lines` lines; returns the y
// under it.
double write_text(cairo_t *cr, const std::string &text, const char *font, double grey, double y, int lines)
{
	const layout_ptr layout(pango_cairo_create_layout(cr), g_object_unref);
	const font_ptr description(pango_font_description_from_string(font), pango_font_description_free);
	pango_layout_set_font_description(layout.get(), description.get());
	pango_layout_set_width(layout.get(), (preview_width - 2 * margin) * PANGO_SCALE);
	pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
	pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
	pango_layout_set_height(layout.get(), -lines);
	pango_layout_set_text(layout.get(), text.c_str(), static_cast<int>(text.size()));
	cairo_set_source_rgb(cr, grey, grey, grey);
	cairo_move_to(cr, margin, y);
	pango_cairo_show_layout(cr, layout.get());
	int width = 0;
	int height = 0;
	pango_layout_get_pixel_size(layout.get(), &width, &height);
	return y + height;
}

cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned int length)
{
	const std::span<const unsigned char> bytes(data, length);
	std::string &png = *static_cast<std::string *>(closure);
	for (const unsigned char byte : bytes)
		png += static_cast<char>(byte);
	return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::string preview_png(const preview_text &text)
{
	const surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, preview_width, preview_height),
	                          cairo_surface_destroy);
	const context_ptr cr(cairo_create(surface.get()), cairo_destroy);
	if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
		return {};
	cairo_set_source_rgb(cr.get(), 1, 1, 1);
	cairo_paint(cr.get());
	// A band down the left edge, in the page's accent, marks the picture
	// as the draw's among a chat's others.
	cairo_set_source_rgb(cr.get(), 0.13, 0.39, 0.78);
	cairo_rectangle(cr.get(), 0, 0, 16, preview_height);
	cairo_fill(cr.get());
	double y = write_text(cr.get(), text.title, "sans-serif Bold 56px", 0.07, margin, 2) + 8;
	y = write_text(cr.get(), text.subtitle, "sans-serif 30px", 0.35, y, 2) + 28;
	for (std::size_t i = 0; i < text.lines.size() && i < most_lines && y < preview_height - 2 * margin; ++i)
		y = write_text(cr.get(), text.lines[i], i == 0 ? "sans-serif Bold 40px" : "sans-serif 36px", 0.1, y,
		               1) +
		    12;
	write_text(cr.get(), text.footer, "sans-serif 26px", 0.45, preview_height - margin, 1);
	cairo_surface_flush(surface.get());
	std::string png;
	if (cairo_surface_write_to_png_stream(surface.get(), append_bytes, &png) != CAIRO_STATUS_SUCCESS)
		return {};
	return png;
}

} // namespace room::network
