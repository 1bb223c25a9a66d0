// The page's way into ladder-play's draw: the arguments go in one at a time,
// as a shell would pass them, and what the draw shows comes back as text.
// Nothing here draws, lays out or words anything; that is play's, so that
// the page shows what the terminal program writes, byte for byte.
#include <play/draw.hpp>
#include <play/options.hpp>

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> arguments;

// What the last compose made, kept until the next one so that the page can
// read it through pointers into it.
struct shown {
	std::string text;
	std::string error;
	std::string json;
	std::string rungs;
};
shown last;

// The rows of a drawn ladder, a line each: bit p of a row's number is set
// when a rung joins post p to post p + 1.  A row of at most 49 rungs fits a
// JavaScript number exactly.
std::string rung_lines(const play::shaped_ladder &drawn)
{
	std::string lines;
	for (const play::row_rungs row : drawn.rows) {
		lines += std::to_string(row);
		lines += '\n';
	}
	return lines;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void ladder_clear_arguments()
{
	arguments.assign(1, "ladder-play");
}

EMSCRIPTEN_KEEPALIVE void ladder_add_argument(const char *argument)
{
	arguments.emplace_back(argument);
}

// Composes the draw the arguments ask for; returns 0 when it is drawn and
// 2 when the input is refused, as ladder-play's exit status would be.
EMSCRIPTEN_KEEPALIVE int ladder_compose()
{
	last = shown{};
	std::vector<char *> argv;
	for (std::string &argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	play::parsed_options parsed = play::parse_options(static_cast<int>(arguments.size()), argv.data());
	if (!parsed.error.empty()) {
		last.error = std::move(parsed.error);
		return 2;
	}
	const play::options &opts = parsed.opts;
	const play::composed_draw draw = play::compose_draw(opts, opts.at.value_or(0), nullptr);
	if (!draw.error.empty()) {
		last.error = draw.error;
		return draw.status;
	}
	last.text = draw.text;
	if (draw.record) {
		last.json = play::json_text(*draw.record);
		last.rungs = rung_lines(draw.record->drawn);
	}
	return 0;
}

EMSCRIPTEN_KEEPALIVE const char *ladder_text()
{
	return last.text.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *ladder_error()
{
	return last.error.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *ladder_json()
{
	return last.json.c_str();
}

EMSCRIPTEN_KEEPALIVE const char *ladder_rungs()
{
	return last.rungs.c_str();
}

} // extern "C"
