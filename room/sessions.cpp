// The sessions of one connection: HTTP requests in turn, and a room's
// WebSocket once a page asks for one.  They are compiled once, over
// any_stream, for plain TCP and TLS alike.
#include "stream.hpp"

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace room::network {

namespace websocket = beast::websocket;

namespace {

// A page listening to a room: each line the room takes, as "NUMBER LINE".
// The page says how many lines it holds (?after=N) when it connects again,
// and hears the rest.  It sends nothing that is read.
class room_socket : public std::enable_shared_from_this<room_socket> {
public:
	// The page was admitted on the room's loop (admit()), `owner`, which
	// may be this connection's or another.
	room_socket(any_stream &&stream, shared &all, shared &owner, std::string id, held_slot place)
	    : ws_(std::move(stream)), all_(all), owner_(owner), id_(std::move(id)), place_(std::move(place)),
	      key_(all.together.next_listener++)
	{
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
		if (&owner_ == &all_) {
			if (token_)
				all_.held.stop(id_, *token_);
			let_go(all_, id_);
			return;
		}
		// Posted after the listening, if any, so that it comes after it.
		owner_.post([&owner = owner_, id = id_, key = key_] {
			if (const auto found = owner.remote_listeners.find(key);
			    found != owner.remote_listeners.end()) {
				owner.held.stop(id, found->second);
				owner.remote_listeners.erase(found);
			}
			let_go(owner, id);
		});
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
		if (all_.draining) {
			close();
			return;
		}
		if (&owner_ != &all_) {
			listen_elsewhere();
			read();
			return;
		}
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

	// Listens to a room another loop holds: there, each line is posted to
	// this loop, in the order the room takes them, and sent from here.
	void listen_elsewhere()
	{
		owner_.post([weak = weak_from_this(), &owner = owner_, &home = all_, id = id_, from = from_, key = key_,
		             peer = place_->peer()] {
			std::optional<std::uint64_t> token;
			try {
				token = owner.held.listen(id, from, [weak, &home](const message &told) {
					home.post([weak, told] {
						if (auto self = weak.lock())
							self->send(told);
					});
				});
			} catch (const store_error &trouble) {
				store_refusal(trouble);
				if (trouble.why() == store_error::kind::damaged)
					report(owner, peer, "listening to a room", trouble.what());
			}
			if (token) {
				owner.remote_listeners.emplace(key, *token);
				return;
			}
			home.post([weak] {
				if (auto self = weak.lock())
					self->close();
			});
		});
	}

	// A page listening to a room held by `owner` is gone; on its loop.
	static void let_go(shared &owner, const std::string &id)
	{
		if (const auto found = owner.listening.find(id); found != owner.listening.end() && --found->second == 0)
			owner.listening.erase(found);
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
	shared &owner_; // the loop that holds the room
	std::string id_;
	held_slot place_;
	std::uint64_t key_; // among owner_.remote_listeners, when owner_ is another loop's
	std::optional<std::uint64_t> token_;
	std::uint64_t closer_ = 0;
	std::size_t from_ = 0;
	beast::flat_buffer incoming_;
	std::deque<message> queue_;
	bool closing_ = false;
};

// Lets a page listen to a room, on the room's loop: the refusal, or
// nothing for a page admitted and counted among the room's listeners.
std::optional<response> admit(shared &owner, const request &req, const std::string &id, const tcp::endpoint &peer)
{
	try {
		if (!owner.held.exists(id))
			return one_line(req, 404, "no such room: rooms last seven days");
	} catch (const store_error &trouble) {
		const answer refused = store_refusal(trouble);
		if (trouble.why() == store_error::kind::damaged)
			report(owner, peer, "opening a room's socket", trouble.what());
		return one_line(req, refused.status, refused.text);
	}
	std::size_t &listening = owner.listening[id];
	if (listening >= owner.settings.limit.listeners_per_room) {
		if (listening == 0)
			owner.listening.erase(id);
		return one_line(req, 503, "too many pages are listening to this room");
	}
	++listening;
	return std::nullopt;
}

// A socket's descriptor on its way from one loop to another, closed if it
// never arrives.
struct handed_descriptor {
	explicit handed_descriptor(int held) : fd(held) {}
	~handed_descriptor()
	{
		if (fd >= 0)
			::close(fd);
	}
	handed_descriptor(const handed_descriptor &) = delete;
	handed_descriptor &operator=(const handed_descriptor &) = delete;
	handed_descriptor(handed_descriptor &&) = delete;
	handed_descriptor &operator=(handed_descriptor &&) = delete;
	int fd;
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

	// A connection handed over from another loop: its budget, and the
	// bytes read after its request.
	http_session(any_stream &&stream, shared &all, held_slot place, const budget &spent,
	             std::string_view read_ahead)
	    : stream_(std::move(stream)), all_(all), spent_(spent), place_(std::move(place)),
	      buffer_(all.settings.limit.header_bytes)
	{
		buffer_.commit(net::buffer_copy(buffer_.prepare(read_ahead.size()), net::buffer(read_ahead)));
	}

	void start()
	{
		listen_for_drain();
		read();
	}

	// Goes on with a request read on another loop.
	void resume(request req)
	{
		listen_for_drain();
		dispatch(std::move(req));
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
			std::function<void()> go = [weak = weak_from_this()] {
				if (auto self = weak.lock())
					beast::get_lowest_layer(self->stream_).cancel();
			};
			{
				const std::lock_guard<std::mutex> held(all_.together.lock);
				waiting_ = all_.together.next_waiting++;
				all_.together.waiting.emplace(*waiting_, std::pair{&all_.io, std::move(go)});
			}
			if (all_.together.connection_waits)
				all_.together.connection_waits();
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
		dispatch(std::move(req));
	}

	void listen_for_drain()
	{
		closer_ = all_.on_drain([weak = weak_from_this()] {
			if (auto self = weak.lock())
				self->drain();
		});
	}

	// A plain TCP connection whose request needs a room another loop
	// holds is handed to that loop, which serves it from then on: a
	// page's requests and its WebSocket all name its one room, so each
	// is handed over once, and its room's lines then never leave the
	// room's loop.  A TLS stream cannot move; its requests are posted.
	void dispatch(request req)
	{
		shared &owner = owner_for(req);
		if (&owner != &all_ && all_.tls == nullptr && hand_over(req, owner))
			return;
		if (websocket::is_upgrade(req))
			upgrade(std::move(req));
		else
			answer(std::move(req));
	}

	// Hands the connection to another loop with the request read; false
	// when its socket cannot be let go (it is then served here).
	bool hand_over(request &req, shared &owner)
	{
		tcp::socket &socket = beast::get_lowest_layer(stream_).socket();
		beast::error_code failed;
		const tcp::endpoint local = socket.local_endpoint(failed);
		if (failed)
			return false;
		const auto descriptor = std::make_shared<handed_descriptor>(socket.release(failed));
		if (failed)
			return false;
		all_.closers.erase(closer_);
		const std::string read_ahead = beast::buffers_to_string(buffer_.data());
		owner.post([descriptor, protocol = local.protocol(), &owner, place = std::move(place_), spent = spent_,
		            read_ahead, req = std::move(req)]() mutable {
			tcp::socket moved(owner.io);
			beast::error_code refused;
			moved.assign(protocol, descriptor->fd, refused);
			if (refused)
				return;
			descriptor->fd = -1;
			const auto session = std::make_shared<http_session>(plain_stream(std::move(moved)), owner,
			                                                    std::move(place), spent, read_ahead);
			session->resume(std::move(req));
		});
		return true;
	}

	// The loop whose rooms a request needs: that of the room it names.
	shared &owner_for(const request &req)
	{
		if (all_.loops.empty())
			return all_;
		const std::optional<room_path> room = read_room_path(split_target(req.target()).path);
		if (!room || room->rest.empty() || !is_room_id(room->id))
			return all_;
		return all_.owner_of(room->id);
	}

	// Answers a request, on the loop that holds the room it names, and
	// sends the answer from this one.  What the answer throws is thrown
	// again here: a connection is only ever destroyed on its own loop.
	void answer(request req)
	{
		shared &owner = owner_for(req);
		const bool keep_alive = req.keep_alive();
		std::string client = client_key(place_->peer().address());
		if (&owner == &all_) {
			respond(answer_request(req, all_, client), keep_alive && !all_.draining);
			return;
		}
		owner.post([self = shared_from_this(), &owner, req = std::move(req), client = std::move(client),
		            keep_alive]() mutable {
			std::optional<response> res;
			std::exception_ptr failure;
			try {
				res.emplace(answer_request(req, owner, client));
			} catch (...) {
				failure = std::current_exception();
			}
			shared &home = self->all_;
			home.post([self = std::move(self), res = std::move(res), failure, keep_alive]() mutable {
				if (failure)
					std::rethrow_exception(failure);
				self->respond(std::move(*res), keep_alive && !self->all_.draining);
			});
		});
	}

	// Hands the connection to a room's WebSocket, or refuses.
	void upgrade(request req)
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
		shared &owner = all_.owner_of(room->id);
		if (&owner == &all_) {
			if (std::optional<response> refused = admit(all_, req, room->id, place_->peer()))
				respond(std::move(*refused), false);
			else
				open_socket(req, room->id, owner);
			return;
		}
		owner.post([self = shared_from_this(), &owner, req = std::move(req), id = room->id]() mutable {
			std::optional<response> refused;
			std::exception_ptr failure;
			try {
				refused = admit(owner, req, id, self->place_->peer());
			} catch (...) {
				failure = std::current_exception();
			}
			shared &home = self->all_;
			home.post([self = std::move(self), &owner, req = std::move(req), id = std::move(id),
			           refused = std::move(refused), failure]() mutable {
				if (failure)
					std::rethrow_exception(failure);
				if (refused)
					self->respond(std::move(*refused), false);
				else
					self->open_socket(req, id, owner);
			});
		});
	}

	// The connection is the WebSocket's from here on; this session ends
	// untouched.
	void open_socket(const request &req, const std::string &id, shared &owner)
	{
		all_.closers.erase(closer_);
		// cppcheck-suppress accessMoved
		std::make_shared<room_socket>(std::move(stream_), all_, owner, id, std::move(place_))->start(req);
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
		if (waiting_) {
			const std::lock_guard<std::mutex> held(all_.together.lock);
			all_.together.waiting.erase(*waiting_);
		}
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
