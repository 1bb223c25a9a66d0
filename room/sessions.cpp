// The sessions of one connection: HTTP requests in turn, and a room's
// WebSocket once a page asks for one.  They are compiled once, over
// any_stream, for plain TCP and TLS alike.
#include "stream.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace room::network {

namespace websocket = beast::websocket;

namespace {

// A page listening to a room: each line the room takes, as "NUMBER LINE".
// The page says how many lines it holds (?after=N) when it connects again,
// and hears the rest.  It sends nothing that is read.
class room_socket : public std::enable_shared_from_this<room_socket> {
public:
	room_socket(any_stream &&stream, shared &all, std::string id, held_slot place)
	    : ws_(std::move(stream)), all_(all), id_(std::move(id)), place_(std::move(place))
	{
		++all_.listening[id_];
	}

	void start(const request &req)
	{
		beast::get_lowest_layer(ws_).expires_never();
		// A page that goes quiet is pinged after half the time, and let go
		// if nothing, not even the pong every browser sends by itself, has
		// come by the end of it: a socket held open with nothing sent
		// would otherwise hold its descriptor for ever.
		websocket::stream_base::timeout timeouts{};
		timeouts.handshake_timeout = std::chrono::seconds(all_.settings.limit.idle_seconds);
		timeouts.idle_timeout = std::chrono::seconds(all_.settings.limit.socket_seconds);
		timeouts.keep_alive_pings = true;
		ws_.set_option(timeouts);
		ws_.set_option(websocket::stream_base::decorator(
		        [](websocket::response_type &res) { res.set(http::field::server, "ladder-room"); }));
		ws_.read_message_max(all_.settings.limit.socket_message_bytes);
		from_ = lines_held(split_target(req.target()).query);
		ws_.async_accept(req, [self = shared_from_this()](beast::error_code error) { self->accepted(error); });
	}

	// Closes the connection, as the server goes away.
	void close()
	{
		if (closing_)
			return;
		closing_ = true;
		ws_.async_close(
		        websocket::close_reason(websocket::close_code::going_away),
		        [self = shared_from_this()](beast::error_code error) { self->failed("closing", error); });
	}

	~room_socket()
	{
		all_.closers.erase(closer_);
		if (token_)
			all_.held.stop(id_, *token_);
		if (const auto found = all_.listening.find(id_); found != all_.listening.end() && --found->second == 0)
			all_.listening.erase(found);
	}
	room_socket(const room_socket &) = delete;
	room_socket &operator=(const room_socket &) = delete;
	room_socket(room_socket &&) = delete;
	room_socket &operator=(room_socket &&) = delete;

private:
	// Logs an error but the usual ends of a socket.
	void failed(const char *doing, beast::error_code error)
	{
		if (error && !quiet(error) && error != websocket::error::closed)
			report(all_, place_->peer(), doing, error.message());
	}

	void accepted(beast::error_code error)
	{
		if (error) {
			failed("opening a WebSocket", error);
			return;
		}
		closer_ = all_.on_drain([weak = weak_from_this()] {
			if (auto self = weak.lock())
				self->close();
		});
		std::weak_ptr<room_socket> weak = weak_from_this();
		try {
			token_ = all_.held.listen(id_, from_, [weak](const message &told) {
				if (auto self = weak.lock())
					self->send(told);
			});
		} catch (const store_error &trouble) {
			// A busy or full store closes the page's socket, and the page
			// connects again; a damaged room is said in the log; any other
			// failure stops the server.
			store_refusal(trouble);
			if (trouble.why() == store_error::kind::damaged)
				report(all_, place_->peer(), "listening to a room", trouble.what());
		}
		if (!token_) {
			close();
			return;
		}
		read();
	}

	void read()
	{
		ws_.async_read(incoming_, [self = shared_from_this()](beast::error_code error, std::size_t) {
			if (error) {
				self->failed("reading from a WebSocket", error);
				return;
			}
			self->incoming_.consume(self->incoming_.size());
			self->read();
		});
	}

	void send(const message &told)
	{
		if (closing_)
			return;
		// A page that reads nothing while lines pile up is let go; it
		// hears them again when it connects again.
		if (queue_.size() >= all_.settings.limit.queued_lines) {
			close();
			return;
		}
		queue_.push_back(told);
		if (queue_.size() == 1)
			write();
	}

	void write()
	{
		ws_.text(true);
		ws_.async_write(net::buffer(*queue_.front()),
		                [self = shared_from_this()](beast::error_code error, std::size_t) {
			                if (error) {
				                self->failed("writing to a WebSocket", error);
				                return;
			                }
			                self->queue_.pop_front();
			                if (!self->queue_.empty() && !self->closing_)
				                self->write();
		                });
	}

	websocket::stream<any_stream> ws_;
	shared &all_;
	std::string id_;
	held_slot place_;
	std::optional<std::uint64_t> token_;
	std::uint64_t closer_ = 0;
	std::size_t from_ = 0;
	beast::flat_buffer incoming_;
	std::deque<message> queue_;
	bool closing_ = false;
};

// One HTTP connection: requests answered in turn, until it is idle too
// long, asks too fast, or becomes a room's WebSocket.
class http_session : public std::enable_shared_from_this<http_session> {
public:
	http_session(any_stream &&stream, shared &all, held_slot place)
	    : stream_(std::move(stream)), all_(all),
	      spent_(all.settings.limit.requests_per_second, all.settings.limit.request_burst),
	      place_(std::move(place)), buffer_(all.settings.limit.header_bytes)
	{
	}

	void start()
	{
		closer_ = all_.on_drain([weak = weak_from_this()] {
			if (auto self = weak.lock())
				self->drain();
		});
		read();
	}

	~http_session()
	{
		all_.closers.erase(closer_);
		stop_waiting();
	}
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
		// Nothing of the next request read yet: the connection is idle, and
		// may be let go for a newcomer at the limit on connections.
		if (buffer_.size() == 0) {
			waiting_ = all_.next_waiting++;
			all_.waiting.emplace(*waiting_, [weak = weak_from_this()] {
				if (auto self = weak.lock())
					beast::get_lowest_layer(self->stream_).cancel();
			});
		}
		http::async_read(stream_, buffer_, *parser_,
		                 [self = shared_from_this()](beast::error_code error, std::size_t) {
			                 self->reading_ = false;
			                 self->stop_waiting();
			                 self->on_read(error);
		                 });
	}

	void on_read(beast::error_code error)
	{
		// The buffer holds what is read and not yet parsed: a start line
		// and headers, a chunk's size, or a trailer, each of which must
		// fit in it whole.  A trailer is thus held to the size of the
		// headers, instead of being read into memory without end.
		if (error == http::error::body_limit || error == http::error::header_limit ||
		    error == http::error::buffer_overflow) {
			report(all_, place_->peer(), "reading a request", error.message());
			respond(one_line(parser_->get(), 413, "the request is too large"), false);
			return;
		}
		if (error && (quiet(error) || error == http::error::partial_message)) {
			shut();
			return;
		}
		if (error) {
			report(all_, place_->peer(), "reading a request", error.message());
			if (error.category() == beast::error_code(http::error::bad_method).category())
				respond(one_line(request{}, 400, "not an HTTP request: " + error.message()), false);
			else
				shut();
			return;
		}
		request req = parser_->release();
		if (!spent_.spend()) {
			respond(one_line(req, 429, "too many requests: slow down"), false);
			return;
		}
		if (!place_->spend()) {
			respond(one_line(req, 429, "too many requests from your address: slow down"), false);
			return;
		}
		if (websocket::is_upgrade(req)) {
			upgrade(req);
			return;
		}
		respond(answer_request(req, all_, client_key(place_->peer().address())),
		        req.keep_alive() && !all_.draining);
	}

	// Hands the connection to a room's WebSocket, or refuses.
	void upgrade(const request &req)
	{
		const target at = split_target(req.target());
		const std::optional<room_path> room = read_room_path(at.path);
		if (!room || room->rest != "events") {
			respond(one_line(req, 404, "no such room's events"), false);
			return;
		}
		// A socket opened now would only be closed again by the drain.
		if (all_.draining) {
			respond(one_line(req, 503, "the server is going away: connect again"), false);
			return;
		}
		try {
			if (!all_.held.exists(room->id)) {
				respond(one_line(req, 404, "no such room: rooms last seven days"), false);
				return;
			}
		} catch (const store_error &trouble) {
			const answer refused = store_refusal(trouble);
			if (trouble.why() == store_error::kind::damaged)
				report(all_, place_->peer(), "opening a room's socket", trouble.what());
			respond(one_line(req, refused.status, refused.text), false);
			return;
		}
		if (const auto found = all_.listening.find(room->id);
		    found != all_.listening.end() && found->second >= all_.settings.limit.listeners_per_room) {
			respond(one_line(req, 503, "too many pages are listening to this room"), false);
			return;
		}
		// The connection is the WebSocket's from here on; this session
		// ends untouched.
		all_.closers.erase(closer_);
		// cppcheck-suppress accessMoved
		std::make_shared<room_socket>(std::move(stream_), all_, room->id, std::move(place_))->start(req);
	}

	void respond(response res, bool keep_alive)
	{
		res.keep_alive(keep_alive);
		auto held = std::make_shared<response>(std::move(res));
		http::async_write(stream_, *held,
		                  [self = shared_from_this(), held, keep_alive](beast::error_code error, std::size_t) {
			                  if (error && !quiet(error))
				                  report(self->all_, self->place_->peer(), "answering",
				                         error.message());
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

	void stop_waiting()
	{
		if (waiting_)
			all_.waiting.erase(*waiting_);
		waiting_.reset();
	}

	void shut()
	{
		stream_.async_shutdown([self = shared_from_this()](beast::error_code error) {
			if (error && !quiet(error))
				report(self->all_, self->place_->peer(), "closing", error.message());
		});
	}

	any_stream stream_;
	shared &all_;
	budget spent_;
	held_slot place_;
	std::uint64_t closer_ = 0;
	std::optional<std::uint64_t> waiting_; // among the connections waiting for a request
	beast::flat_buffer buffer_;
	std::optional<http::request_parser<http::string_body>> parser_;
	bool reading_ = false;
};

} // namespace

void serve_http(any_stream stream, shared &all, held_slot place)
{
	std::make_shared<http_session>(std::move(stream), all, std::move(place))->start();
}

} // namespace room::network
