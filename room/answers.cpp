#include "connection.hpp"
#include "qr.hpp"

#include <cli/cli.hpp>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <utility>

namespace room::network {

namespace {

// A room's link with room to spare: an address, /r/, the id and ?lang=.
constexpr std::size_t qr_link_bytes = 1024;

const char *type_of(std::string_view name)
{
	static constexpr std::pair<std::string_view, const char *> types[] = {
	        {".html", "text/html; charset=utf-8"},
	        {".js", "text/javascript; charset=utf-8"},
	        {".mjs", "text/javascript; charset=utf-8"},
	        {".css", "text/css; charset=utf-8"},
	        {".wasm", "application/wasm"},
	        {".svg", "image/svg+xml"},
	        {".png", "image/png"},
	        {".json", "application/json"},
	        {".txt", "text/plain; charset=utf-8"},
	        {".ico", "image/x-icon"},
	        {".webmanifest", "application/manifest+json"}};
	for (const auto &[suffix, type] : types)
		if (name.ends_with(suffix))
			return type;
	return "application/octet-stream";
}

response reply(const request &req, http::status status, std::string body,
               const char *type = "text/plain; charset=utf-8")
{
	response res{status, req.version()};
	res.set(http::field::server, "ladder-room");
	res.set(http::field::content_type, type);
	res.set(http::field::cache_control, "no-store");
	res.set("X-Content-Type-Options", "nosniff");
	res.keep_alive(req.keep_alive());
	res.body() = std::move(body);
	res.prepare_payload();
	return res;
}

response serve_file(const request &req, const shared &all, std::string_view name)
{
	const auto found = all.site.find(name);
	if (found == all.site.end())
		return one_line(req, 404, "not found");
	response res = reply(req, http::status::ok, found->second.bytes, found->second.type);
	// The page takes its words from the room, so a page cached by a proxy
	// could only be stale: only the module, which never changes within a
	// version, may be kept.
	if (name != "index.html")
		res.set(http::field::cache_control, "no-cache");
	return res;
}

// The QR code of a room's link, which the page sends as it shows it (the
// server cannot know the address a proxy in front of it is reached by).
// Only a link to this room is drawn, so that the server is nobody's QR
// service.
response qr_answer(const request &req, const shared &all, const std::string &id)
{
	if (req.method() != http::verb::post)
		return one_line(req, 405, "POST the room's link to draw its QR code");
	const std::string_view link = req.body();
	if (link.size() > qr_link_bytes)
		return one_line(req, 413, "the link is too long");
	const bool web = link.starts_with("http://") || link.starts_with("https://");
	const bool ours = link.find("/r/" + id) != std::string_view::npos;
	const bool printable =
	        std::all_of(link.begin(), link.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
	if (!web || !ours || !printable)
		return one_line(req, 400, "not a link to this room");
	if (all.held.find(id) == nullptr)
		return one_line(req, 404, "no such room: rooms last seven days");
	std::string svg = qr_svg(link);
	if (svg.empty())
		return one_line(req, 500, "the QR code could not be made");
	return reply(req, http::status::ok, std::move(svg), "image/svg+xml");
}

} // namespace

std::string read_site(const std::string &folder, site_files &files)
{
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return cli::format("cannot open %s: %s", cli::quote(folder).c_str(), std::strerror(errno));
	for (const dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name.starts_with('.'))
			continue;
		std::string path = folder;
		path.append("/").append(name);
		struct stat about {};
		if (stat(path.c_str(), &about) != 0 || !S_ISREG(about.st_mode))
			continue;
		std::ifstream in(path, std::ios::binary);
		std::ostringstream bytes;
		bytes << in.rdbuf();
		files[name] = {std::move(bytes).str(), type_of(name)};
	}
	closedir(dir);
	if (!files.contains("index.html"))
		return cli::format("no page in %s: give the page's folder with --site", cli::quote(folder).c_str());
	return {};
}

target split_target(std::string_view text)
{
	const std::size_t mark = text.find('?');
	return {text.substr(0, mark), mark == std::string_view::npos ? std::string_view{} : text.substr(mark + 1)};
}

std::size_t lines_held(std::string_view query)
{
	for (std::size_t at = 0; at <= query.size();) {
		const std::size_t end = std::min(query.find('&', at), query.size());
		const std::string_view pair = query.substr(at, end - at);
		if (pair.starts_with("after="))
			return static_cast<std::size_t>(
			        cli::parse_number(pair.substr(6), 100'000, cli::radix::decimal).value_or(0));
		at = end + 1;
	}
	return 0;
}

std::optional<room_path> read_room_path(std::string_view path)
{
	if (!path.starts_with("/r/"))
		return std::nullopt;
	path.remove_prefix(3);
	const std::size_t slash = path.find('/');
	room_path read{std::string(path.substr(0, slash)), {}};
	if (slash != std::string_view::npos)
		read.rest = path.substr(slash + 1);
	return read;
}

response one_line(const request &req, int status, std::string_view reason)
{
	return reply(req, static_cast<http::status>(status), std::string(reason) + "\n");
}

response answer_request(const request &req, shared &all)
{
	const target at = split_target(req.target());
	const bool get = req.method() == http::verb::get;
	// Beast takes any target without white space: "?x", "*" and
	// "http://host/" too, none of which this server serves.
	if (!at.path.starts_with('/'))
		return one_line(req, 400, "a request's target is a path, from /");
	if (at.path == "/rooms") {
		if (req.method() != http::verb::post)
			return one_line(req, 405, "POST a statement to /rooms");
		if (req.body().size() > all.settings.limit.statement_bytes)
			return one_line(req, 413, "the statement is too long");
		const answer opened = all.held.open(req.body());
		if (opened.status != 201)
			return one_line(req, opened.status, opened.text);
		response res = reply(req, http::status::created, "/r/" + opened.text + "\n");
		res.set(http::field::location, "/r/" + opened.text);
		return res;
	}
	if (const std::optional<room_path> room = read_room_path(at.path)) {
		if (room->rest.empty() && all.site.contains(room->id))
			return get ? serve_file(req, all, room->id) : one_line(req, 405, "GET the page");
		if (room->rest == "lines") {
			if (req.method() != http::verb::post)
				return one_line(req, 405, "POST one line to the room's lines");
			if (req.body().size() > all.settings.limit.line_bytes)
				return one_line(req, 413, "the line is too long");
			std::string_view line = req.body();
			if (line.ends_with('\n'))
				line.remove_suffix(1);
			if (line.find('\n') != std::string_view::npos)
				return one_line(req, 400, "one line at a time");
			const answer posted = all.held.post(room->id, line);
			response res = one_line(req, posted.status, posted.text);
			// The page says a refusal in its reader's language, by its
			// code; the text is for people reading the server's English.
			if (!posted.code.empty())
				res.set("Ladder-Refusal", posted.code);
			return res;
		}
		if (room->rest == "qr")
			return qr_answer(req, all, room->id);
		if (!get)
			return one_line(req, 405, "GET the room");
		const round *game = all.held.find(room->id);
		if (game == nullptr)
			return one_line(req, 404, "no such room: rooms last seven days");
		if (room->rest.empty())
			return serve_file(req, all, "index.html");
		if (room->rest == "transcript")
			return reply(req, http::status::ok, game->transcript());
		return one_line(req, 404, "not found");
	}
	if (!get)
		return one_line(req, 405, "only GET here");
	if (at.path == "/")
		return serve_file(req, all, "index.html");
	return serve_file(req, all, at.path.substr(1));
}

} // namespace room::network
