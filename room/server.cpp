#include "server.hpp"

#include <cli/cli.hpp>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>

namespace room {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

using request = http::request<http::string_body>;
using response = http::response<http::string_body>;

// The page's files, read once at the start: nothing a request names can
// reach any other file.
struct page_file {
	std::string bytes;
	const char *type = "application/octet-stream";
};
using site_files = std::map<std::string, page_file, std::less<>>;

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

// Reads the regular files at the top of the folder; the empty string when
// it has an index.html, or else why it cannot serve.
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

// A request's path, split at its query.
struct target {
	std::string_view path;
	std::string_view query;
};

target split_target(std::string_view text)
{
	const std::size_t mark = text.find('?');
	return {text.substr(0, mark), mark == std::string_view::npos ? std::string_view{} : text.substr(mark + 1)};
}

// The number after `after=` in a query, or 0.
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

// What a room's path names: /r/ID, /r/ID/lines, /r/ID/transcript or
// /r/ID/events.
struct room_path {
	std::string id;
	std::string_view rest; // "", "lines", "transcript" or "events"
};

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

// A token bucket: requests a connection may make, refilled over time.
class budget {
public:
	explicit budget(const limits &limit)
	    : rate_(limit.requests_per_second), tokens_(limit.request_burst), cap_(limit.request_burst)
	{
	}
	bool spend()
	{
		const auto now = std::chrono::steady_clock::now();
		tokens_ = std::min(cap_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
		last_ = now;
		if (tokens_ < 1)
			return false;
		tokens_ -= 1;
		return true;
	}

private:
	double rate_;
	double tokens_;
	double cap_;
	std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// What every connection shares: the rooms, the page, the limits, and the
// means to close every connection when the server drains.
struct shared {
	net::io_context &io;
	rooms &held;
	const server_settings &settings;
	site_files site;
	std::optional<ssl::context> tls;
	std::size_t connections = 0;
	bool draining = false;
	std::map<std::uint64_t, std::function<void()>> closers;
	std::uint64_t next_closer = 1;

	std::uint64_t on_drain(std::function<void()> close)
	{
		closers.emplace(next_closer, std::move(close));
		return next_closer++;
	}
};

// Counts a connection while it is open.
class counted {
public:
	explicit counted(shared &all) : all_(all) { ++all_.connections; }
	~counted() { --all_.connections; }
	counted(const counted &) = delete;
	counted &operator=(const counted &) = delete;
	counted(counted &&) = delete;
	counted &operator=(counted &&) = delete;

private:
	shared &all_;
};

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

// One line of text, for a refusal.
response refuse(const request &req, int status, std::string_view reason)
{
	return reply(req, static_cast<http::status>(status), std::string(reason) + "\n");
}

response serve_file(const request &req, const shared &all, std::string_view name)
{
	const auto found = all.site.find(name);
	if (found == all.site.end())
		return refuse(req, 404, "not found");
	response res = reply(req, http::status::ok, found->second.bytes, found->second.type);
	// The page takes its words from the room, so a page cached by a proxy
	// could only be stale: only the module, which never changes within a
	// version, may be kept.
	if (name != "index.html")
		res.set(http::field::cache_control, "no-cache");
	return res;
}

// The answer to one request that is not a WebSocket's.
response answer_request(const request &req, shared &all)
{
	const target at = split_target(req.target());
	const bool get = req.method() == http::verb::get;
	if (at.path == "/rooms") {
		if (req.method() != http::verb::post)
			return refuse(req, 405, "POST a statement to /rooms");
		if (req.body().size() > all.settings.limit.statement_bytes)
			return refuse(req, 413, "the statement is too long");
		const answer opened = all.held.open(req.body());
		if (opened.status != 201)
			return refuse(req, opened.status, opened.text);
		response res = reply(req, http::status::created, "/r/" + opened.text + "\n");
		res.set(http::field::location, "/r/" + opened.text);
		return res;
	}
	if (const std::optional<room_path> room = read_room_path(at.path)) {
		if (room->rest.empty() && all.site.contains(room->id))
			return get ? serve_file(req, all, room->id) : refuse(req, 405, "GET the page");
		if (room->rest == "lines") {
			if (req.method() != http::verb::post)
				return refuse(req, 405, "POST one line to the room's lines");
			if (req.body().size() > all.settings.limit.line_bytes)
				return refuse(req, 413, "the line is too long");
			std::string_view line = req.body();
			if (line.ends_with('\n'))
				line.remove_suffix(1);
			if (line.find('\n') != std::string_view::npos)
				return refuse(req, 400, "one line at a time");
			const answer posted = all.held.post(room->id, line);
			return refuse(req, posted.status, posted.text);
		}
		if (!get)
			return refuse(req, 405, "GET the room");
		const round *game = all.held.find(room->id);
		if (game == nullptr)
			return refuse(req, 404, "no such room: rooms last seven days");
		if (room->rest.empty())
			return serve_file(req, all, "index.html");
		if (room->rest == "transcript")
			return reply(req, http::status::ok, game->transcript());
		return refuse(req, 404, "not found");
	}
	if (!get)
		return refuse(req, 405, "only GET here");
	if (at.path == "/")
		return serve_file(req, all, "index.html");
	return serve_file(req, all, at.path.substr(1));
}

// A page listening to a room: each line the room takes, as "NUMBER LINE".
// The page says how many lines it holds (?after=N) when it connects again,
// and hears the rest.  It sends nothing that is read.
template <typename Stream>
class room_socket : public std::enable_shared_from_this<room_socket<Stream>> {
public:
	room_socket(Stream &&stream, shared &all, std::string id)
	    : ws_(std::move(stream)), all_(all), id_(std::move(id)), counted_(all)
	{
	}

	void start(request req)
	{
		beast::get_lowest_layer(ws_).expires_never();
		ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
		ws_.set_option(websocket::stream_base::decorator(
		        [](websocket::response_type &res) { res.set(http::field::server, "ladder-room"); }));
		ws_.read_message_max(512);
		from_ = lines_held(split_target(req.target()).query);
		ws_.async_accept(req,
		                 [self = this->shared_from_this()](beast::error_code error) { self->accepted(error); });
	}

	// Closes the connection, as the server goes away.
	void close()
	{
		if (closing_)
			return;
		closing_ = true;
		ws_.async_close(websocket::close_reason(websocket::close_code::going_away),
		                [self = this->shared_from_this()](beast::error_code) {});
	}

	~room_socket()
	{
		all_.closers.erase(closer_);
		if (token_)
			all_.held.stop(id_, *token_);
	}
	room_socket(const room_socket &) = delete;
	room_socket &operator=(const room_socket &) = delete;
	room_socket(room_socket &&) = delete;
	room_socket &operator=(room_socket &&) = delete;

private:
	void accepted(beast::error_code error)
	{
		if (error)
			return;
		closer_ = all_.on_drain([weak = this->weak_from_this()] {
			if (auto self = weak.lock())
				self->close();
		});
		std::weak_ptr<room_socket> weak = this->weak_from_this();
		token_ = all_.held.listen(id_, from_, [weak](std::size_t number, const std::string &line) {
			if (auto self = weak.lock())
				self->send(std::to_string(number) + " " + line);
		});
		if (!token_) {
			close();
			return;
		}
		read();
	}

	void read()
	{
		ws_.async_read(incoming_, [self = this->shared_from_this()](beast::error_code error, std::size_t) {
			if (error)
				return;
			self->incoming_.consume(self->incoming_.size());
			self->read();
		});
	}

	void send(std::string message)
	{
		if (closing_)
			return;
		// A page that reads nothing while lines pile up is let go; it
		// hears them again when it connects again.
		if (queue_.size() >= all_.settings.limit.queued_lines) {
			close();
			return;
		}
		queue_.push_back(std::move(message));
		if (queue_.size() == 1)
			write();
	}

	void write()
	{
		ws_.text(true);
		ws_.async_write(net::buffer(queue_.front()),
		                [self = this->shared_from_this()](beast::error_code error, std::size_t) {
			                if (error)
				                return;
			                self->queue_.pop_front();
			                if (!self->queue_.empty() && !self->closing_)
				                self->write();
		                });
	}

	websocket::stream<Stream> ws_;
	shared &all_;
	std::string id_;
	counted counted_;
	std::optional<std::uint64_t> token_;
	std::uint64_t closer_ = 0;
	std::size_t from_ = 0;
	beast::flat_buffer incoming_;
	std::deque<std::string> queue_;
	bool closing_ = false;
};

// One HTTP connection: requests answered in turn, until it is idle too
// long, asks too fast, or becomes a room's WebSocket.
template <typename Stream>
class http_session : public std::enable_shared_from_this<http_session<Stream>> {
public:
	http_session(Stream &&stream, shared &all)
	    : stream_(std::move(stream)), all_(all), spent_(all.settings.limit), counted_(all)
	{
	}

	void start()
	{
		closer_ = all_.on_drain([weak = this->weak_from_this()] {
			if (auto self = weak.lock())
				self->drain();
		});
		read();
	}

	~http_session() { all_.closers.erase(closer_); }
	http_session(const http_session &) = delete;
	http_session &operator=(const http_session &) = delete;
	http_session(http_session &&) = delete;
	http_session &operator=(http_session &&) = delete;

private:
	void read()
	{
		parser_.emplace();
		parser_->header_limit(static_cast<std::uint32_t>(all_.settings.limit.header_bytes));
		parser_->body_limit(std::max(all_.settings.limit.statement_bytes, all_.settings.limit.line_bytes) + 1);
		beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(all_.settings.limit.idle_seconds));
		reading_ = true;
		http::async_read(stream_, buffer_, *parser_,
		                 [self = this->shared_from_this()](beast::error_code error, std::size_t) {
			                 self->reading_ = false;
			                 self->on_read(error);
		                 });
	}

	void on_read(beast::error_code error)
	{
		if (error == http::error::body_limit || error == http::error::header_limit) {
			respond(refuse(parser_->get(), 413, "the request is too large"), false);
			return;
		}
		if (error) {
			shut();
			return;
		}
		request req = parser_->release();
		if (!spent_.spend()) {
			respond(refuse(req, 429, "too many requests: slow down"), false);
			return;
		}
		if (websocket::is_upgrade(req)) {
			const target at = split_target(req.target());
			const std::optional<room_path> room = read_room_path(at.path);
			if (!room || room->rest != "events" || all_.draining) {
				respond(refuse(req, 404, "no such room's events"), false);
				return;
			}
			if (all_.held.find(room->id) == nullptr) {
				respond(refuse(req, 404, "no such room: rooms last seven days"), false);
				return;
			}
			// The connection is the WebSocket's from here on; this session
			// ends untouched.
			all_.closers.erase(closer_);
			// cppcheck-suppress accessMoved
			std::make_shared<room_socket<Stream>>(std::move(stream_), all_, room->id)
			        ->start(std::move(req));
			return;
		}
		respond(answer_request(req, all_), req.keep_alive() && !all_.draining);
	}

	void respond(response res, bool keep_alive)
	{
		res.keep_alive(keep_alive);
		auto held = std::make_shared<response>(std::move(res));
		http::async_write(
		        stream_, *held,
		        [self = this->shared_from_this(), held, keep_alive](beast::error_code error, std::size_t) {
			        if (error || !keep_alive || self->all_.draining)
				        self->shut();
			        else
				        self->read();
		        });
	}

	// A connection waiting for its next request is closed at once; one
	// with a request under way is answered first.
	void drain()
	{
		if (reading_ && buffer_.size() == 0)
			beast::get_lowest_layer(stream_).cancel();
	}

	void shut()
	{
		beast::error_code ignored;
		if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
			stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
		else
			stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {});
	}

	Stream stream_;
	shared &all_;
	budget spent_;
	counted counted_;
	std::uint64_t closer_ = 0;
	beast::flat_buffer buffer_;
	std::optional<http::request_parser<http::string_body>> parser_;
	bool reading_ = false;
};

using tls_stream = beast::ssl_stream<beast::tcp_stream>;

// Takes connections until the server drains.
class doorway : public std::enable_shared_from_this<doorway> {
public:
	doorway(shared &all, tcp::acceptor &acceptor) : all_(all), acceptor_(acceptor) {}

	void accept()
	{
		acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
			if (error == net::error::operation_aborted)
				return;
			if (!error)
				self->take(std::move(socket));
			self->accept();
		});
	}

private:
	void take(tcp::socket socket)
	{
		if (all_.connections >= all_.settings.limit.connections || all_.draining)
			return; // closed as the socket goes
		// Lines are small and each should reach its page at once, not
		// wait to be joined with the next.
		beast::error_code ignored;
		socket.set_option(tcp::no_delay(true), ignored);
		if (!all_.tls) {
			std::make_shared<http_session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), all_)
			        ->start();
			return;
		}
		auto stream = std::make_shared<tls_stream>(std::move(socket), *all_.tls);
		beast::get_lowest_layer(*stream).expires_after(std::chrono::seconds(all_.settings.limit.idle_seconds));
		stream->async_handshake(ssl::stream_base::server, [stream, &all = all_](beast::error_code error) {
			if (!error)
				std::make_shared<http_session<tls_stream>>(std::move(*stream), all)->start();
		});
	}

	shared &all_;
	tcp::acceptor &acceptor_;
};

std::string address_text(const tcp::endpoint &at)
{
	const std::string address = at.address().to_string();
	return at.address().is_v6() ? "[" + address + "]" : address;
}

// The loaded TLS context, or why there is none.
std::string load_tls(const server_settings &settings, ssl::context &tls)
{
	beast::error_code error;
	tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
	                ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
	tls.use_certificate_chain_file(settings.tls_cert, error);
	if (error)
		return cli::format("cannot read the certificate %s: %s", cli::quote(settings.tls_cert).c_str(),
		                   error.message().c_str());
	tls.use_private_key_file(settings.tls_key, ssl::context::pem, error);
	if (error)
		return cli::format("cannot read the key %s: %s", cli::quote(settings.tls_key).c_str(),
		                   error.message().c_str());
	return {};
}

// The server's loop and what it waits on besides connections: the signals
// that drain it and the hourly sweep of expired rooms.
class server {
public:
	server(const server_settings &settings, rooms &held)
	    : all_{io_, held, settings, {}, {}, 0, false, {}, 1}, acceptor_(io_), signals_(io_, SIGTERM, SIGINT),
	      deadline_(io_), sweep_(io_), drained_(io_)
	{
	}

	// Reads the page and the certificate and binds the address; returns
	// the exit status of a failure, or 0.
	int prepare(const char *program)
	{
		const server_settings &settings = all_.settings;
		std::string error = read_site(settings.site, all_.site);
		if (error.empty() && !settings.tls_cert.empty())
			error = load_tls(settings, all_.tls.emplace(ssl::context::tls_server));
		if (!error.empty()) {
			cli::complain(program, "%s", error.c_str());
			return 1;
		}
		beast::error_code failed;
		const net::ip::address address = net::ip::make_address(settings.address, failed);
		if (failed) {
			cli::complain(program, "invalid address %s", cli::quote(settings.address).c_str());
			return 2;
		}
		const tcp::endpoint wanted(address, settings.port);
		if (acceptor_.open(wanted.protocol(), failed); !failed)
			if (acceptor_.set_option(net::socket_base::reuse_address(true), failed); !failed)
				if (acceptor_.bind(wanted, failed); !failed)
					acceptor_.listen(net::socket_base::max_listen_connections, failed);
		if (failed) {
			cli::complain(program, "cannot listen on %s:%u: %s", address_text(wanted).c_str(),
			              static_cast<unsigned>(settings.port), failed.message().c_str());
			return 1;
		}
		return 0;
	}

	void run(const char *program)
	{
		signals_.async_wait([this](beast::error_code failed, int) {
			if (!failed)
				drain();
		});
		sweep({});
		std::make_shared<doorway>(all_, acceptor_)->accept();
		const tcp::endpoint bound = acceptor_.local_endpoint();
		std::fprintf(stderr, "%s: listening on %s://%s:%u/\n", program, all_.tls ? "https" : "http",
		             address_text(bound).c_str(), static_cast<unsigned>(bound.port()));
		std::fflush(stderr);
		io_.run();
	}

private:
	// The listener stops, every connection is closed as soon as what it is
	// doing is done, and the loop ends when none is left, or after ten
	// seconds.
	void drain()
	{
		all_.draining = true;
		beast::error_code ignored;
		acceptor_.close(ignored);
		const auto closers = all_.closers;
		for (const auto &[token, close] : closers)
			close();
		sweep_.cancel();
		deadline_.expires_after(std::chrono::seconds(10));
		deadline_.async_wait([this](beast::error_code late) {
			if (!late)
				io_.stop();
		});
		wait_for_the_last();
	}

	void wait_for_the_last()
	{
		if (all_.connections == 0) {
			deadline_.cancel();
			return;
		}
		drained_.expires_after(std::chrono::milliseconds(20));
		drained_.async_wait([this](beast::error_code failed) {
			if (!failed)
				wait_for_the_last();
		});
	}

	// Rooms past their time are forgotten at the start and every hour.
	void sweep(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		all_.held.expire();
		sweep_.expires_after(std::chrono::hours(1));
		sweep_.async_wait([this](beast::error_code late) { sweep(late); });
	}

	net::io_context io_{1};
	shared all_;
	tcp::acceptor acceptor_;
	net::signal_set signals_;
	net::steady_timer deadline_;
	net::steady_timer sweep_;
	net::steady_timer drained_;
};

} // namespace

int serve(const server_settings &settings, rooms &held, const char *program)
{
	// Each connection is a descriptor: the soft limit is raised as far as
	// the hard one allows, which a service manager sets.
	rlimit files{};
	if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
		files.rlim_cur = files.rlim_max;
		setrlimit(RLIMIT_NOFILE, &files);
	}
	server running(settings, held);
	if (const int status = running.prepare(program); status != 0)
		return status;
	running.run(program);
	return 0;
}

} // namespace room
