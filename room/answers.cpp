#include "connection.hpp"
#include "qr.hpp"

#include <cli/cli.hpp>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Whether two texts are the same but for the case of ASCII letters, as
// host names are.
bool same_host(std::string_view one, std::string_view other)
{
	return one.size() == other.size() && std::equal(one.begin(), one.end(), other.begin(), [](char a, char b) {
		       return std::tolower(static_cast<unsigned char>(a)) ==
		              std::tolower(static_cast<unsigned char>(b));
	       });
}

// Whether the link is this server's own link to the room: printable ASCII,
// at the server's public address (the configured one, or else http or
// https at the host the request names), its path ending in /r/ID (behind
// a prefix a proxy adds, unless the public address says the prefix),
// with at most a query after it.
bool own_room_link(std::string_view link, std::string_view host, const std::string &public_url, const std::string &id)
{
	const bool printable = std::all_of(link.begin(), link.end(), [](char c) { return c > ' ' && c < '\x7f'; });
	if (!printable || link.find('#') != std::string_view::npos)
		return false;
	std::string_view rest;
	if (!public_url.empty()) {
		if (!link.starts_with(public_url))
			return false;
		rest = link.substr(public_url.size());
	} else {
		const std::size_t scheme = link.starts_with("http://") ? 7 : link.starts_with("https://") ? 8 : 0;
		const std::size_t path = link.find('/', scheme);
		if (scheme == 0 || path == std::string_view::npos || host.empty() ||
		    !same_host(link.substr(scheme, path - scheme), host))
			return false;
		rest = link.substr(path);
		rest.remove_prefix(std::min(rest.find("/r/"), rest.size()));
		// The prefix may hold /r/ itself; the room's is the last.
		while (rest.size() > 3 && rest.substr(3).find("/r/") != std::string_view::npos &&
		       rest.substr(3).find("/r/") < rest.substr(3).find('?'))
			rest.remove_prefix(3 + rest.substr(3).find("/r/"));
	}
	const std::string wanted = "/r/" + id;
	return rest.starts_with(wanted) && (rest.size() == wanted.size() || rest[wanted.size()] == '?');
}

// The QR code of a room's link, which the page sends as it shows it (the
// server cannot know the prefix a proxy in front of it adds).  Only this
// server's own link to this room is drawn, so that the server is nobody's
// QR service.
response qr_answer(const request &req, shared &all, const std::string &id)
{
	if (req.method() != http::verb::post)
		return one_line(req, 405, "POST the room's link to draw its QR code");
	const std::string_view link = req.body();
	if (link.size() > qr_link_bytes)
		return one_line(req, 413, "the link is too long");
	if (!own_room_link(link, req[http::field::host], all.settings.public_url, id))
		return one_line(req, 400, "not a link to this room");
	if (all.held.find(id) == nullptr)
		return one_line(req, 404, "no such room: rooms last seven days");
	std::string svg = qr_svg(link);
	if (svg.empty())
		return one_line(req, 500, "the QR code could not be made");
	return reply(req, http::status::ok, std::move(svg), "image/svg+xml");
}

// Reads a regular file of the site, never through a symbolic link;
// nothing for anything else.
std::optional<std::string> read_regular(int dir, const char *name)
{
	const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return std::nullopt;
	std::optional<std::string> bytes;
	struct stat about {};
	if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
		bytes.emplace();
		std::array<char, 65536> block{};
		for (ssize_t got = 0; (got = ::read(fd, block.data(), block.size())) != 0;) {
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0) {
				bytes.reset();
				break;
			}
			bytes->append(block.data(), static_cast<std::size_t>(got));
		}
	}
	::close(fd);
	return bytes;
}

} // namespace

std::string read_site(const std::string &folder, site_files &files)
{
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return cli::format("cannot open %s: %s", cli::quote(folder).c_str(), std::strerror(errno));
	// Only the regular files at the top of the folder are served: no
	// dot file, and no symbolic link, which could lead anywhere.
	for (const dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name.starts_with('.'))
			continue;
		if (std::optional<std::string> bytes = read_regular(dirfd(dir), name.c_str()))
			files[name] = {std::move(*bytes), type_of(name)};
	}
	closedir(dir);
	if (!files.contains("index.html"))
		return cli::format("no page in %s: give the page's folder with --site", cli::quote(folder).c_str());
	return {};
}

std::string client_key(const net::ip::address &address)
{
	if (address.is_v6() && address.to_v6().is_v4_mapped())
		return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
	if (address.is_v4())
		return address.to_string();
	// One host of IPv6 has a /64 to itself: its openings are counted as
	// one.
	net::ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
	std::fill(bytes.begin() + 8, bytes.end(), 0);
	return net::ip::address_v6(bytes).to_string() + "/64";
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

// POST /r/ID/lines: one line, taken, known or refused.
response lines_answer(const request &req, shared &all, const std::string &id)
{
	if (req.method() != http::verb::post)
		return one_line(req, 405, "POST one line to the room's lines");
	if (req.body().size() > all.settings.limit.line_bytes)
		return one_line(req, 413, "the line is too long");
	std::string_view line = req.body();
	if (line.ends_with('\n'))
		line.remove_suffix(1);
	if (line.find('\n') != std::string_view::npos)
		return one_line(req, 400, "one line at a time");
	const answer posted = all.held.post(id, line);
	response res = one_line(req, posted.status, posted.text);
	// The page says a refusal in its reader's language, by its code; the
	// text is for people reading the server's English.
	if (!posted.code.empty())
		res.set("Ladder-Refusal", posted.code);
	return res;
}

// The answer to a request, which may throw store_error when the store
// cannot serve it.
response answer_with_store(const request &req, shared &all, const std::string &client)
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
		const answer opened = all.held.open(req.body(), client);
		if (opened.status != 201)
			return one_line(req, opened.status, opened.text);
		response res = reply(req, http::status::created, "/r/" + opened.text + "\n");
		res.set(http::field::location, "/r/" + opened.text);
		return res;
	}
	if (const std::optional<room_path> room = read_room_path(at.path)) {
		if (room->rest.empty() && all.site.contains(room->id))
			return get ? serve_file(req, all, room->id) : one_line(req, 405, "GET the page");
		if (room->rest == "lines")
			return lines_answer(req, all, room->id);
		if (room->rest == "qr")
			return qr_answer(req, all, room->id);
		if (!get)
			return one_line(req, 405, "GET the room");
		if (!is_room_id(room->id))
			return one_line(req, 404, "no such room: rooms last seven days");
		// The page asks for the room's transcript itself and says when
		// there is no such room: serving it never waits for the store.
		if (room->rest.empty())
			return serve_file(req, all, "index.html");
		if (room->rest != "transcript")
			return one_line(req, 404, "not found");
		const round *game = all.held.find(room->id);
		if (game == nullptr)
			return one_line(req, 404, "no such room: rooms last seven days");
		return reply(req, http::status::ok, game->transcript());
	}
	if (!get)
		return one_line(req, 405, "only GET here");
	if (at.path == "/")
		return serve_file(req, all, "index.html");
	return serve_file(req, all, at.path.substr(1));
}

response answer_request(const request &req, shared &all, const std::string &client)
{
	try {
		return answer_with_store(req, all, client);
	} catch (const store_error &error) {
		const answer refused = store_refusal(error);
		// Damage is the operator's to see, in the log, as well as the
		// client's.
		if (error.why() == store_error::kind::damaged)
			cli::complain(all.program, "%s", error.what());
		return one_line(req, refused.status, refused.text);
	}
}

} // namespace room::network
