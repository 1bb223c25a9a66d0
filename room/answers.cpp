#include "connection.hpp"
#include "preview.hpp"
#include "qr.hpp"

#include <play/labels.hpp>
#include <play/report.hpp>

#include <cli/cli.hpp>

#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/verb.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace room::network {

namespace {

// A room's link with room to spare: an address, /r/, the id and ?lang=.
constexpr std::size_t qr_link_bytes = 1024;
// The longest title of a bet a link may name, in bytes.
constexpr std::size_t title_bytes = 200;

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

// A file of the site, or a page made from it, as it is served: gzip
// where the request accepts it and the file has it, 304 with no body for a
// request that holds it already (If-None-Match, or else If-Modified-Since
// of its very date, as a browser sends it back), and Vary naming what the
// answer was chosen by.
response send_file(const request &req, const page_file &file, http::status status, std::string_view vary)
{
	const bool gzipped = !file.gzipped.empty() && accepts_gzip(req[http::field::accept_encoding]);
	// Each encoding is a representation of its own, with a tag of its own.
	const std::string tag = "\"" + file.tag + (gzipped ? "-gzip\"" : "\"");
	response res = reply(req, status, {}, file.type);
	// The page's files change only with the site, and every use asks
	// whether they did: an answer of a few hundred bytes when not.
	// docs/web.md says why no file is kept without asking.
	if (status == http::status::ok) {
		res.set(http::field::cache_control, "no-cache");
		res.set(http::field::etag, tag);
		res.set(http::field::last_modified, file.modified);
	}
	if (!vary.empty())
		res.set(http::field::vary, vary);
	if (gzipped)
		res.set(http::field::content_encoding, "gzip");
	const std::string_view if_none_match = req[http::field::if_none_match];
	const bool held = req.count(http::field::if_none_match) != 0
	                          ? names_tag(if_none_match, tag)
	                          : req[http::field::if_modified_since] == file.modified;
	if (status == http::status::ok && held) {
		// A 304 has no body, and no length but that of what it stands for.
		res.result(http::status::not_modified);
		res.erase(http::field::content_type);
		res.erase(http::field::content_length);
		return res;
	}
	res.body() = gzipped ? file.gzipped : file.bytes;
	res.prepare_payload();
	return res;
}

// The page's own address, for what a chat's preview reads (og:url): at
// --public-url, or else at the host the request names (https over TLS),
// with the link's own language; empty when the request names no host
// that can be written into a link.
std::string page_address(const request &req, const shared &all, std::string_view path)
{
	std::string address = all.settings.public_url;
	if (address.empty()) {
		const std::string_view host = req[http::field::host];
		const bool named =
		        !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
			        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
			               std::strchr(".-:[]", c) != nullptr;
		        });
		if (!named)
			return {};
		address = (all.tls != nullptr ? "https://" : "http://") + std::string(host);
	}
	address += path;
	if (const std::optional<std::size_t> named = query_language(all.site, split_target(req.target()).query))
		address += "?lang=" + all.site.languages[*named].name;
	return address;
}

// The bet's title the query names (title=), its %XX and + decoded;
// nothing when it names none or its title is not text a label could be.
std::optional<std::string> title_in(std::string_view query)
{
	const std::optional<std::string_view> written = query_value(query, "title");
	if (!written)
		return std::nullopt;
	std::string text;
	for (std::size_t i = 0; i < written->size(); ++i) {
		const char c = (*written)[i];
		if (c == '%' && i + 2 < written->size() &&
		    std::isxdigit(static_cast<unsigned char>((*written)[i + 1])) != 0 &&
		    std::isxdigit(static_cast<unsigned char>((*written)[i + 2])) != 0) {
			text += static_cast<char>(std::stoi(std::string(written->substr(i + 1, 2)), nullptr, 16));
			i += 2;
		} else {
			text += c == '+' ? ' ' : c;
		}
	}
	if (text.size() > title_bytes || !play::label_fault(text).empty())
		return std::nullopt;
	return text;
}

// The address of a room's picture for a chat (og:image), in the language
// the page is served in, with the link's own query (its title among it).
std::string preview_address(const request &req, const shared &all, const std::string &id, const page_language &language)
{
	std::string address = page_address(req, all, "/r/" + id + "/preview.png");
	if (address.empty())
		return address;
	// page_address names the link's language, if it does; else the page's
	// is named, since a chat asks for the picture in no language.
	const std::string_view query = split_target(req.target()).query;
	const char *joint = address.find('?') == std::string::npos ? "?" : "&";
	if (!query_language(all.site, query)) {
		address += std::string(joint) + "lang=" + language.name;
		joint = "&";
	}
	// The title as the link writes it, when it is one the page shows.
	if (title_in(query))
		address += std::string(joint) + "title=" + std::string(*query_value(query, "title"));
	return address;
}

// The page's HTML for the site's root or a room's link, in the reader's
// language.
response serve_page(const request &req, const shared &all, page_kind kind, std::string_view path,
                    const std::string &id = {})
{
	const page_language &language = all.site.languages[reader_language(all.site, split_target(req.target()).query,
	                                                                   req[http::field::accept_language])];
	page_links links{
	        page_address(req, all, path), title_in(split_target(req.target()).query).value_or(std::string()), {}};
	if (kind == page_kind::room)
		links.image = preview_address(req, all, id, language);
	page_file page = page_of(language.pages[static_cast<std::size_t>(kind)], links,
	                         accepts_gzip(req[http::field::accept_encoding]));
	page.type = "text/html; charset=utf-8";
	page.modified = all.site.modified;
	response res = send_file(req, page, http::status::ok, "Accept-Encoding, Accept-Language");
	res.set(http::field::content_language, language.name);
	return res;
}

// The answer for what is not here: a page in the reader's language with a
// way to start a draw, for a person's browser, which asks for HTML; one
// line for anything else.
response not_found(const request &req, const shared &all, std::string_view line)
{
	if (!wants_html(req[http::field::accept]))
		return one_line(req, 404, line);
	const page_language &language = all.site.languages[reader_language(all.site, split_target(req.target()).query,
	                                                                   req[http::field::accept_language])];
	response res = send_file(req, language.missing, http::status::not_found, {});
	res.set(http::field::content_language, language.name);
	return res;
}

// A file of the site by its name; index.html is the page's HTML.
response serve_file(const request &req, const shared &all, std::string_view name)
{
	if (name == "index.html")
		return serve_page(req, all, page_kind::home, "/");
	const auto found = all.site.files.find(name);
	if (found == all.site.files.end())
		return not_found(req, all, "not found");
	return send_file(req, found->second, http::status::ok, found->second.gzipped.empty() ? "" : "Accept-Encoding");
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

// The pattern with each %s, or %N$s, filled in by the values in turn:
// a translation read at the start, which no compiler sees.
std::string filled(std::string_view pattern, const std::vector<std::string> &values)
{
	std::string text;
	std::size_t next = 0;
	for (std::size_t at = 0; at < pattern.size(); ++at) {
		if (pattern[at] != '%' || at + 1 == pattern.size()) {
			text += pattern[at];
			continue;
		}
		std::size_t which = next;
		std::size_t end = at + 1;
		if (std::isdigit(static_cast<unsigned char>(pattern[end])) != 0 && end + 2 < pattern.size() + 1 &&
		    pattern.substr(end + 1, 2) == "$s") {
			which = static_cast<std::size_t>(pattern[end] - '1');
			end += 2;
		}
		if (pattern[end] == 's' && which < values.size()) {
			text += values[which];
			next = which + 1;
		} else if (pattern[end] == '%') {
			text += '%';
		} else {
			text += pattern.substr(at, end - at + 1);
		}
		at = end;
	}
	return text;
}

// The words a finished room's picture says: who got what, grouped by
// outcome, in the reader's language.
std::vector<std::string> result_lines(const play::draw_record &drawn, const preview_words &words)
{
	const bool places = play::places_only(drawn.outcomes);
	std::vector<std::string> lines;
	for (const play::result_group &group : play::result_groups(drawn)) {
		std::string label = group.outcome;
		if (label == "-")
			label = words.blank;
		else if (label == play::winner_outcome)
			label = words.winner;
		else if (places)
			label = filled(words.place, {label});
		std::string names;
		for (const std::string &name : group.names)
			names += (names.empty() ? "" : words.comma) + name;
		lines.push_back(filled(words.outcome, {label, names}));
	}
	return lines;
}

// A room's picture for a chat: its title, and who got what once it has
// drawn, or who is invited until then.
response preview_answer(const request &req, shared &all, const std::string &id)
{
	const play::round *game = all.held.find(id);
	if (game == nullptr)
		return one_line(req, 404, "no such room: rooms last seven days");
	const std::string_view query = split_target(req.target()).query;
	const page_language &language =
	        all.site.languages[reader_language(all.site, query, req[http::field::accept_language])];
	const preview_words &words = language.preview;
	// The site's name goes at the foot when the link names a bet of its
	// own, and is the title otherwise.
	const std::optional<std::string> title = title_in(query);
	preview_text text{title.value_or(words.title), words.invited, {}, title ? words.title : std::string()};
	const std::optional<play::draw_record> drawn = game->result();
	if (drawn) {
		text.subtitle.clear();
		for (const std::string &name : drawn->names)
			text.subtitle += (text.subtitle.empty() ? "" : words.comma) + name;
		text.lines = result_lines(*drawn, words);
	}
	std::string png = preview_png(text);
	if (png.empty())
		return one_line(req, 500, "the picture could not be made");
	response res = reply(req, http::status::ok, std::move(png), "image/png");
	// A finished room's picture never changes; a room still drawing is
	// drawn again when it has.
	res.set(http::field::cache_control, drawn ? "public, max-age=604800, immutable" : "no-cache");
	return res;
}

// Opens a room of the statement posted, from a client.
response opening(const request &req, shared &all, const std::string &client)
{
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

} // namespace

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
	// HEAD is answered as GET is; answer_request leaves out the body.
	const bool get = req.method() == http::verb::get || req.method() == http::verb::head;
	// Beast takes any target without white space: "?x", "*" and
	// "http://host/" too, none of which this server serves.
	if (!at.path.starts_with('/'))
		return one_line(req, 400, "a request's target is a path, from /");
	if (at.path == "/rooms")
		return opening(req, all, client);
	if (const std::optional<room_path> room = read_room_path(at.path)) {
		if (room->rest.empty() && all.site.files.contains(room->id))
			return get ? serve_file(req, all, room->id) : one_line(req, 405, "GET the page");
		if (room->rest == "lines")
			return lines_answer(req, all, room->id);
		if (room->rest == "qr")
			return qr_answer(req, all, room->id);
		if (!get)
			return one_line(req, 405, "GET the room");
		if (!is_room_id(room->id))
			return not_found(req, all, "no such room: rooms last seven days");
		// The page asks for the room's transcript itself and says when
		// there is no such room: serving it never waits for the store.
		if (room->rest.empty())
			return serve_page(req, all, page_kind::room, "/r/" + room->id, room->id);
		if (room->rest == "preview.png")
			return preview_answer(req, all, room->id);
		if (room->rest != "transcript")
			return not_found(req, all, "not found");
		const round *game = all.held.find(room->id);
		if (game == nullptr)
			return one_line(req, 404, "no such room: rooms last seven days");
		return reply(req, http::status::ok, game->transcript());
	}
	if (!get)
		return one_line(req, 405, "only GET here");
	if (at.path == "/")
		return serve_page(req, all, page_kind::home, "/");
	return serve_file(req, all, at.path.substr(1));
}

response answer_request(const request &req, shared &all, const std::string &client)
{
	response res = [&] {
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
	}();
	// An answer to HEAD is GET's headers, its length among them, alone.
	if (req.method() == http::verb::head)
		res.body().clear();
	return res;
}

} // namespace room::network
