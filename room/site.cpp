#include "site.hpp"

#include "preview.hpp"

#include <cli/cli.hpp>
#include <crypto/crypto.hpp>
#include <i18n/i18n.hpp>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace room::network {

namespace {

// A file under this size fits in one packet with its headers whether
// compressed or not, so compressing it saves no time.
constexpr std::size_t smallest_compressed = 1024;

struct file_type {
	std::string_view suffix;
	const char *type;
	bool compressible;
};

constexpr file_type file_types[] = {{".html", "text/html; charset=utf-8", true},
                                    {".js", "text/javascript; charset=utf-8", true},
                                    {".mjs", "text/javascript; charset=utf-8", true},
                                    {".css", "text/css; charset=utf-8", true},
                                    {".wasm", "application/wasm", true},
                                    {".svg", "image/svg+xml", true},
                                    {".png", "image/png", false},
                                    {".json", "application/json", true},
                                    {".txt", "text/plain; charset=utf-8", true},
                                    {".ico", "image/x-icon", false},
                                    {".webmanifest", "application/manifest+json", true}};

const file_type *type_of(std::string_view name)
{
	for (const file_type &known : file_types)
		if (name.ends_with(known.suffix))
			return &known;
	return nullptr;
}

// The words the server writes into the page's HTML, in every language of
// the catalogues: what a chat shows of a link, and the page for an
// address that leads nowhere.
enum page_word : std::uint8_t {
	title_word,
	description_word,
	room_title_word,
	room_description_word,
	missing_title_word,
	missing_text_word,
	start_again_word,
	blank_word,
	winner_word,
	place_word,
	outcome_word,
	comma_word
};
constexpr std::array<const char *, 12> page_words = {
        N_("Ladder lottery"),
        // TRANSLATORS: the page's description, which a chat shows under
        // the title of a link to the page.
        N_("A ladder lottery anyone can check: names, outcomes, exact odds and a draw that can be drawn again."),
        // TRANSLATORS: the title a chat shows for a room's link, sent
        // to the players to draw together.
        N_("You are invited to draw a ladder lottery together"),
        N_("Open the link, choose your name and commit a secret word: once everyone has, every phone shows the "
           "same draw, and nobody can rig it."),
        N_("There is no page here"),
        N_("Nothing is at this address: check the link. A room lasts seven days from when it is opened."),
        N_("Start a new draw"),
        // The words of a finished room's picture, as the page says them.
        N_("Blank"), N_("winner"), N_("No. %s"), N_("%s: %s"), N_(", ")};

// Reads a regular file of the site, never through a symbolic link, with
// its time; nothing for anything else.
std::optional<page_file> read_regular(int dir, const char *name, std::time_t &changed)
{
	const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return std::nullopt;
	std::optional<page_file> file;
	struct stat about {};
	if (::fstat(fd, &about) == 0 && S_ISREG(about.st_mode)) {
		file.emplace();
		changed = about.st_mtime;
		std::array<char, 65536> block{};
		for (ssize_t got = 0; (got = ::read(fd, block.data(), block.size())) != 0;) {
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0) {
				file.reset();
				break;
			}
			file->bytes.append(block.data(), static_cast<std::size_t>(got));
		}
	}
	::close(fd);
	return file;
}

std::string http_date(std::time_t when)
{
	std::tm parts{};
	::gmtime_r(&when, &parts);
	std::array<char, 64> text{};
	const std::size_t length = std::strftime(text.data(), text.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
	return {text.data(), length};
}

std::string hex_of(const crypto::sha256_digest &digest)
{
	static constexpr char digits[] = "0123456789abcdef";
	std::string hex;
	for (const std::uint8_t byte : digest) {
		hex += digits[byte >> 4];
		hex += digits[byte & 15];
	}
	return hex;
}

// The validator of bytes: half their SHA-256, which no two versions of a
// file will share.
std::string tag_of(std::string_view bytes)
{
	return hex_of(crypto::sha256(bytes)).substr(0, 32);
}

// Compresses bytes with zlib at its default level, which costs a fifth of
// the time of the highest for 0.2 % more bytes of the module: as gzip's
// header and deflate blocks (window_bits 31) or deflate blocks alone
// (-15, or down to -9 for a few bytes, whose smaller tables zlib makes
// faster), ending with the final block (Z_FINISH) or on a full flush,
// after which blocks compressed apart may follow.
std::string deflated(std::string_view bytes, int window_bits, int flush)
{
	if (bytes.size() > UINT32_MAX / 2)
		throw std::length_error("too large to compress");
	// zlib's state, let go however this ends (deflateEnd takes a stream
	// whose start failed too).
	struct compressing {
		z_stream stream{};
		compressing() = default;
		compressing(const compressing &) = delete;
		compressing &operator=(const compressing &) = delete;
		compressing(compressing &&) = delete;
		compressing &operator=(compressing &&) = delete;
		~compressing() { ::deflateEnd(&stream); }
	} state;
	z_stream &stream = state.stream;
	const int memory = window_bits == -9 ? 1 : 8;
	if (::deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, memory, Z_DEFAULT_STRATEGY) != Z_OK)
		throw std::bad_alloc();
	// A flush adds a few bytes to the bound, which is for Z_FINISH.
	std::string out(::deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16, '\0');
	// zlib reads and writes bytes; the strings hold chars.
	// NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast)
	stream.next_in = reinterpret_cast<const Bytef *>(bytes.data());
	stream.next_out = reinterpret_cast<Bytef *>(out.data());
	// NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
	stream.avail_in = static_cast<uInt>(bytes.size());
	stream.avail_out = static_cast<uInt>(out.size());
	const int status = ::deflate(&stream, flush);
	const bool whole = flush == Z_FINISH ? status == Z_STREAM_END
	                                     : status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0;
	out.resize(stream.total_out);
	if (!whole)
		throw std::runtime_error("zlib could not compress the site");
	return out;
}

std::uint32_t crc_of(std::string_view bytes)
{
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
	return static_cast<std::uint32_t>(::crc32(0, data, static_cast<uInt>(bytes.size())));
}

// Hashes a file and compresses it where that pays: for a type that
// compresses, from smallest_compressed bytes, and only if gzip saves a
// tenth of them.
void prepare_file(const std::string &name, page_file &file)
{
	const file_type *type = type_of(name);
	file.type = type != nullptr ? type->type : "application/octet-stream";
	file.tag = tag_of(file.bytes);
	if (type == nullptr || !type->compressible || file.bytes.size() < smallest_compressed)
		return;
	std::string gzipped = deflated(file.bytes, 31, Z_FINISH);
	if (gzipped.size() <= file.bytes.size() - file.bytes.size() / 10)
		file.gzipped = std::move(gzipped);
}

// Puts text in place of what lies between the first `open` and the next
// `close`; nothing when the HTML has no such place.
void put_between(std::string &html, std::string_view open, std::string_view close, std::string_view text)
{
	const std::size_t start = html.find(open);
	if (start == std::string::npos)
		return;
	const std::size_t end = html.find(close, start + open.size());
	if (end != std::string::npos)
		html.replace(start + open.size(), end - start - open.size(), text);
}

std::string meta(std::string_view property, std::string_view content)
{
	return "<meta property=\"" + std::string(property) + "\" content=\"" + html_escaped(content) + "\">\n";
}

// The site's index.html in a language, for a kind: its language, title
// and description, and what a chat's preview reads (Open Graph), which
// the page's script does not run for.
page_template page_in(std::string html, const std::string &language, const std::vector<std::string> &words,
                      page_kind kind)
{
	const bool room_link = kind == page_kind::room;
	const std::string &title_text = words[room_link ? room_title_word : title_word];
	const std::string &description_text = words[room_link ? room_description_word : description_word];
	put_between(html, R"(<html lang=")", "\"", language);
	put_between(html, "<title>", "</title>", html_escaped(title_text));
	put_between(html, R"(<meta name="description" content=")", "\"", html_escaped(description_text));
	page_template page;
	const std::size_t head_end = html.find("</head>");
	page.addressed = head_end != std::string::npos;
	if (page.addressed) {
		// og:title goes with the address, since a link may name the bet.
		std::string graph = meta("og:type", "website") + meta("og:site_name", words[title_word]) +
		                    meta("og:description", description_text);
		// Nothing lists the rooms, and no search engine should either.
		if (room_link)
			graph += "<meta name=\"robots\" content=\"noindex\">\n";
		html.insert(head_end, graph);
	}
	const std::size_t cut = page.addressed ? html.find("</head>") : html.size();
	page.before = html.substr(0, cut);
	page.after = html.substr(cut);
	page.before_gzipped = deflated(page.before, 31, Z_FULL_FLUSH);
	page.after_deflated = deflated(page.after, -15, Z_FINISH);
	page.before_crc = crc_of(page.before);
	page.after_crc = crc_of(page.after);
	page.tag = tag_of(page.before + '\0' + page.after);
	page.title = title_text;
	return page;
}

// The page for an address that leads nowhere, in a language: a way back
// to the site's root.
page_file missing_page(const std::string &language, const std::vector<std::string> &words, const std::string &home)
{
	page_file page;
	page.bytes = "<!DOCTYPE html>\n<html lang=\"" + language +
	             "\">\n<head>\n<meta charset=\"utf-8\">\n"
	             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
	             "<meta name=\"color-scheme\" content=\"light dark\">\n"
	             "<meta name=\"robots\" content=\"noindex\">\n<title>" +
	             html_escaped(words[missing_title_word]) +
	             "</title>\n<style>body { font-family: system-ui, sans-serif; line-height: 1.5; "
	             "max-width: 36rem; margin: 2rem auto; padding: 0 1rem; } a { display: inline-block; "
	             "min-height: 44px; }</style>\n</head>\n<body>\n<h1>" +
	             html_escaped(words[missing_title_word]) + "</h1>\n<p>" + html_escaped(words[missing_text_word]) +
	             "</p>\n<p><a href=\"" + html_escaped(home) + "\">" + html_escaped(words[start_again_word]) +
	             "</a></p>\n</body>\n</html>\n";
	prepare_file("missing.html", page);
	return page;
}

// The languages the server was built with, from po/LINGUAS.
std::vector<std::string> catalogue_languages()
{
	std::vector<std::string> names;
	const std::string_view all = LADDER_LANGUAGES;
	for (std::size_t at = 0; at < all.size();) {
		const std::size_t end = std::min(all.find(' ', at), all.size());
		if (end > at)
			names.emplace_back(all.substr(at, end - at));
		at = end + 1;
	}
	return names;
}

std::string_view trimmed(std::string_view text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
		text.remove_prefix(1);
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
		text.remove_suffix(1);
	return text;
}

// A list's items, split at commas, without the blanks around them.
std::vector<std::string_view> items_of(std::string_view list)
{
	std::vector<std::string_view> items;
	for (std::size_t at = 0; at <= list.size();) {
		const std::size_t end = std::min(list.find(',', at), list.size());
		const std::string_view item = trimmed(list.substr(at, end - at));
		if (!item.empty())
			items.push_back(item);
		at = end + 1;
	}
	return items;
}

// A weight's value (0 to 1, three decimals at most) in thousandths; 0
// for one that cannot be read.
int thousandths(std::string_view value)
{
	if (value == "1" || value.starts_with("1."))
		return 1000;
	if (value != "0" && !value.starts_with("0."))
		return 0;
	int weight = 0;
	for (std::size_t digit = 2; digit < 5; ++digit) {
		const bool number = digit < value.size() && std::isdigit(static_cast<unsigned char>(value[digit])) != 0;
		weight = weight * 10 + (number ? value[digit] - '0' : 0);
	}
	return weight;
}

// An item's weight (its q parameter) in thousandths: 1000 without one.
int weight_of(std::string_view item)
{
	for (std::size_t at = item.find(';'); at != std::string_view::npos; at = item.find(';', at + 1)) {
		const std::string_view rest = item.substr(at + 1);
		const std::string_view parameter = trimmed(rest.substr(0, rest.find(';')));
		if (parameter.starts_with("q=") || parameter.starts_with("Q="))
			return thousandths(parameter.substr(2));
	}
	return 1000;
}

// An item's name, before its parameters, in lowercase.
std::string name_of(std::string_view item)
{
	std::string name(trimmed(item.substr(0, item.find(';'))));
	std::transform(name.begin(), name.end(), name.begin(),
	               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
	return name;
}

// The site's index of a language tag's primary language, if it speaks it.
std::optional<std::size_t> spoken(const served_site &site, std::string_view tag)
{
	const std::string name = name_of(tag.substr(0, tag.find('-')));
	for (std::size_t index = 0; index < site.languages.size(); ++index)
		if (site.languages[index].name == name)
			return index;
	return std::nullopt;
}

} // namespace

std::string html_escaped(std::string_view text)
{
	std::string escaped;
	for (const char c : text) {
		switch (c) {
		case '&':
			escaped += "&amp;";
			break;
		case '<':
			escaped += "&lt;";
			break;
		case '>':
			escaped += "&gt;";
			break;
		case '"':
			escaped += "&quot;";
			break;
		case '\'':
			escaped += "&#39;";
			break;
		default:
			escaped += c;
		}
	}
	return escaped;
}

void make_site(served_site &site, const std::string &public_url, std::time_t read_at)
{
	for (auto &[name, file] : site.files)
		prepare_file(name, file);
	site.modified = http_date(read_at);
	std::vector<std::pair<std::string, std::vector<std::string>>> spoken_words{
	        {"en", {page_words.begin(), page_words.end()}}};
	for (const std::string &language : catalogue_languages())
		if (std::optional<std::vector<std::string>> words = i18n::texts_in(language.c_str(), page_words))
			spoken_words.emplace_back(language, std::move(*words));
	const std::string &index = site.files.at("index.html").bytes;
	for (const auto &[language, words] : spoken_words) {
		page_language &made = site.languages.emplace_back();
		made.name = language;
		made.pages = {page_in(index, language, words, page_kind::home),
		              page_in(index, language, words, page_kind::room)};
		made.missing = missing_page(language, words, public_url + "/");
		made.missing.modified = site.modified;
		made.preview = {words[room_title_word], words[blank_word], words[winner_word], words[place_word],
		                words[outcome_word],    words[comma_word], words[title_word]};
	}
}

std::string read_site(const std::string &folder, const std::string &public_url, served_site &site)
{
	DIR *dir = opendir(folder.c_str());
	if (dir == nullptr)
		return cli::format("cannot open %s: %s", cli::quote(folder).c_str(), std::strerror(errno));
	const std::time_t read_at = std::time(nullptr);
	// Only the regular files at the top of the folder are served: no
	// dot file, and no symbolic link, which could lead anywhere.
	for (const dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name.starts_with('.'))
			continue;
		std::time_t changed = 0;
		if (std::optional<page_file> file = read_regular(dirfd(dir), name.c_str(), changed)) {
			file->modified = http_date(changed);
			site.files[name] = std::move(*file);
		}
	}
	closedir(dir);
	if (!site.files.contains("index.html"))
		return cli::format("no page in %s: give the page's folder with --site", cli::quote(folder).c_str());
	make_site(site, public_url, read_at);
	return {};
}

page_file page_of(const page_template &page, const page_links &links, bool gzipped)
{
	page_file made;
	std::string middle;
	if (page.addressed) {
		middle = meta("og:title", links.title.empty() ? page.title : links.title);
		if (!links.address.empty())
			middle += meta("og:url", links.address);
		if (!links.image.empty())
			middle += meta("og:image", links.image) +
			          meta("og:image:width", std::to_string(preview_width)) +
			          meta("og:image:height", std::to_string(preview_height));
	}
	made.tag = middle.empty() ? page.tag : tag_of(page.tag + middle);
	if (!gzipped) {
		made.bytes = page.before + middle + page.after;
		return made;
	}
	// A gzip member is deflate blocks in a row with the CRC and length of
	// the whole after them: blocks compressed apart may follow one another
	// once each piece but the last ends on a full flush (byte-aligned, its
	// blocks not final, nothing after it referring back into it).
	made.gzipped = page.before_gzipped;
	if (!middle.empty())
		made.gzipped += deflated(middle, -9, Z_FULL_FLUSH);
	made.gzipped += page.after_deflated;
	uLong crc = ::crc32_combine(page.before_crc, crc_of(middle), static_cast<z_off_t>(middle.size()));
	crc = ::crc32_combine(crc, page.after_crc, static_cast<z_off_t>(page.after.size()));
	const std::size_t length = page.before.size() + middle.size() + page.after.size();
	for (const std::size_t value : {static_cast<std::size_t>(crc), length})
		for (int shift = 0; shift < 32; shift += 8)
			made.gzipped += static_cast<char>((value >> shift) & 0xff);
	return made;
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view name)
{
	for (std::size_t at = 0; at <= query.size();) {
		const std::size_t end = std::min(query.find('&', at), query.size());
		const std::string_view pair = query.substr(at, end - at);
		if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
			return pair.substr(name.size() + 1);
		at = end + 1;
	}
	return std::nullopt;
}

std::optional<std::size_t> query_language(const served_site &site, std::string_view query)
{
	const std::optional<std::string_view> named = query_value(query, "lang");
	return named ? spoken(site, *named) : std::nullopt;
}

std::size_t reader_language(const served_site &site, std::string_view query, std::string_view accept_language)
{
	if (const std::optional<std::size_t> named = query_language(site, query))
		return *named;
	// The first of the languages with the greatest weight that the site
	// speaks; English is one of them.
	std::size_t chosen = 0;
	int best = 0;
	for (const std::string_view item : items_of(accept_language)) {
		const int weight = weight_of(item);
		if (weight <= best)
			continue;
		if (const std::optional<std::size_t> index = spoken(site, item)) {
			chosen = *index;
			best = weight;
		}
	}
	return chosen;
}

bool accepts_gzip(std::string_view accept_encoding)
{
	int gzip = -1;
	int any = -1;
	for (const std::string_view item : items_of(accept_encoding)) {
		const std::string name = name_of(item);
		if (name == "gzip" || name == "x-gzip")
			gzip = weight_of(item);
		else if (name == "*")
			any = weight_of(item);
	}
	return gzip > 0 || (gzip < 0 && any > 0);
}

bool wants_html(std::string_view accept)
{
	const std::vector<std::string_view> items = items_of(accept);
	return std::any_of(items.begin(), items.end(),
	                   [](std::string_view item) { return name_of(item) == "text/html" && weight_of(item) > 0; });
}

bool names_tag(std::string_view if_none_match, std::string_view tag)
{
	for (std::string_view item : items_of(if_none_match)) {
		// If-None-Match compares weakly: a weak tag of the same bytes
		// holds too.
		if (item.starts_with("W/"))
			item.remove_prefix(2);
		if (item == "*" || item == tag)
			return true;
	}
	return false;
}

} // namespace room::network
