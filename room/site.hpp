// The page's site as the server holds it: the files of --site, read,
// compressed and hashed once at the start, and the page's HTML in every
// language of the catalogues, for the site's root, for a room's link and
// for an address that leads nowhere, so that a link pasted into a chat is
// previewed in its reader's language.
#ifndef LADDER_ROOM_SITE_HPP
#define LADDER_ROOM_SITE_HPP

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace room::network {

// One file as it is served: its bytes, and gzip's where they pay.
struct page_file {
	std::string bytes;
	std::string gzipped; // empty where compression does not pay
	const char *type = "application/octet-stream";
	std::string tag;      // the strong validator (ETag) of the bytes: hex, unquoted
	std::string modified; // Last-Modified, as an HTTP date
};
using site_files = std::map<std::string, page_file, std::less<>>;

// What the page's HTML is served for: the site's root, or a room's link.
enum class page_kind : std::uint8_t { home, room };

// The page's HTML in one language for one kind, cut where its own address
// (og:url) goes, which changes with each request.  Each piece is
// compressed once: an answer's gzip is the first piece's, the address's
// deflated on its own, and the second piece's, joined.
struct page_template {
	std::string before;         // up to the address
	std::string after;          // from the address on
	std::string before_gzipped; // gzip's header and deflate blocks, ending on a full flush
	std::string after_deflated; // deflate blocks, independent of those before, the last one final
	std::uint32_t before_crc = 0;
	std::uint32_t after_crc = 0;
	std::string tag;        // the validator of both pieces: hex
	bool addressed = false; // whether the HTML has a head to put the address in
	std::string title;      // og:title when the link names none
};
// What a page's head says of one request's link, between the pieces: its
// address (og:url), the bet's title it names, if any (og:title), and the
// address of its picture (og:image); empty: none.
struct page_links {
	std::string address;
	std::string title;
	std::string image;
};
// The words of a room's picture (preview.hpp), in one language.
struct preview_words {
	std::string invited; // under the title of a room still drawing
	std::string blank;   // the outcome "-"
	std::string winner;  // the outcome --winners gives, "winner"
	std::string place;   // an ordering draw's place, "No. %s"
	std::string outcome; // an outcome and its names, "%s: %s"
	std::string comma;   // between names
	std::string title;   // the picture's title when the link names none
};

// The page's HTML in one language.
struct page_language {
	std::string name;                   // "en", or as po/LINGUAS names it
	std::array<page_template, 2> pages; // by page_kind
	page_file missing;                  // the page for an address that leads nowhere
	preview_words preview;
};

struct served_site {
	site_files files;
	std::vector<page_language> languages; // English first
	std::string modified;                 // when the site was read: the HTML made from it is as old
};

// Reads the regular files at the top of the folder and makes the site of
// them, its links to itself at public_url (or at /, when empty); the
// empty string when it has an index.html, or else why it cannot serve.
std::string read_site(const std::string &folder, const std::string &public_url, served_site &site);

// Makes the site of the files, whose bytes, types and times are read:
// compresses and hashes them and makes the page's HTML in every language.
void make_site(served_site &site, const std::string &public_url, std::time_t read_at);

// The HTML of a page for an answer, with what its head says of the link,
// as bytes or as gzip, and its validator.
page_file page_of(const page_template &page, const page_links &links, bool gzipped);

// The language to answer in, as an index into the site's languages: the
// link's own (lang= in the query) if the site speaks it, or else the one
// Accept-Language prefers most of those it speaks, or else English.
std::size_t reader_language(const served_site &site, std::string_view query, std::string_view accept_language);

// The value of the query's first NAME=, as it is written (%XX undecoded).
std::optional<std::string_view> query_value(std::string_view query, std::string_view name);
// The language the query's lang= names, as an index into the site's
// languages, if the site speaks it.
std::optional<std::size_t> query_language(const served_site &site, std::string_view query);

// Tells whether an Accept-Encoding takes gzip.
bool accepts_gzip(std::string_view accept_encoding);

// Tells whether an Accept asks for HTML, as a browser's navigation does.
bool wants_html(std::string_view accept);

// Tells whether an If-None-Match names the tag (quoted), or any tag.
bool names_tag(std::string_view if_none_match, std::string_view tag);

// Escapes text for HTML, in an element or an attribute's quotes.
std::string html_escaped(std::string_view text);

} // namespace room::network

#endif
