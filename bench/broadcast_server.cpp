// The least a room server could be, for ladder-room's load to be held
// against: the same stack (Boost.Beast on one Asio loop), the same
// addresses, and nothing else.  POST /rooms opens a room, POST
// /r/ID/lines sends the body to every WebSocket of the room at once, and
// /r/ID/events is that WebSocket: no rules, no hashes, no store.
//
// Usage: broadcast_server PORT (it prints the port it listens on)
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

class listener_socket;

// The listeners that get every line of a room, and the count that numbers those lines.
struct room {
	std::set<std::shared_ptr<listener_socket>> sockets;
	std::size_t lines = 0;
};
// All of this is touched only from the one thread running io, so no lock guards it; std::less<>
// allows lookups without building a key string.
std::map<std::string, room, std::less<>> rooms;
// Room ids are given out as decimal strings counting up from 0.
long next_room = 0;

// Takes over a connection once it is upgraded; pending handlers and the room's set hold it by
// shared_ptr.
class listener_socket : public std::enable_shared_from_this<listener_socket> {
public:
	listener_socket(beast::tcp_stream &&stream, std::string id) : ws_(std::move(stream)), id_(std::move(id)) {}

	void start(const http::request<http::string_body> &req)
	{
		// A socket joins its room only after the handshake succeeds; rooms[] makes the room if no
		// POST /rooms opened it.
		ws_.async_accept(req, [self = shared_from_this()](beast::error_code error) {
			if (error)
				return;
			rooms[self->id_].sockets.insert(self);
			self->read();
		});
	}

	// Beast allows one async_write at a time, so a write starts only when the queue was empty and
	// the completion handler drains the rest.
	void send(std::string message)
	{
		queue_.push_back(std::move(message));
		if (queue_.size() == 1)
			write();
	}

private:
	void read()
	{
		// Incoming messages are read only to notice the close, and are dropped; an error takes the
		// socket out of its room.
		ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
			if (error) {
				rooms[self->id_].sockets.erase(self);
				return;
			}
			self->buffer_.consume(self->buffer_.size());
			self->read();
		});
	}

	void write()
	{
		// queue_.front() keeps its bytes where they are while later sends push_back onto the
		// deque, until the handler pops it.
		ws_.async_write(net::buffer(queue_.front()),
		                [self = shared_from_this()](beast::error_code error, std::size_t) {
			                if (error)
				                return;
			                self->queue_.pop_front();
			                if (!self->queue_.empty())
				                self->write();
		                });
	}

	websocket::stream<beast::tcp_stream> ws_;
	std::string id_;
	beast::flat_buffer buffer_;
	std::deque<std::string> queue_;
};

class http_session : public std::enable_shared_from_this<http_session> {
public:
	explicit http_session(tcp::socket socket) : stream_(std::move(socket)) {}

	void read()
	{
		// Cleared so that a keep-alive connection does not carry the previous request's headers or
		// body.
		req_ = {};
		http::async_read(stream_, buffer_, req_,
		                 [self = shared_from_this()](beast::error_code error, std::size_t) {
			                 if (!error)
				                 self->answer();
		                 });
	}

private:
	void answer()
	{
		const std::string target(req_.target());
		if (websocket::is_upgrade(req_)) {
			// "/r/7/events" gives find('/', 3) = 4, so substr(3, 1) = "7".
			const std::string id = target.substr(3, target.find('/', 3) - 3);
			// The connection is the WebSocket's from here on.
			// cppcheck-suppress accessMoved
			std::make_shared<listener_socket>(std::move(stream_), id)->start(req_);
			return;
		}
		res_ = {http::status::ok, req_.version()};
		if (target == "/rooms") {
			// The first room is "0", answered 201 with Location /r/0.
			const std::string id = std::to_string(next_room++);
			rooms[id];
			res_.result(http::status::created);
			res_.set(http::field::location, "/r/" + id);
		} else {
			// Any other target is taken as a line: "/r/0/lines" names room "0", and the third body
			// "hi" goes out as "2 hi".
			room &into = rooms[target.substr(3, target.find('/', 3) - 3)];
			const std::string message = std::to_string(into.lines++) + " " + req_.body();
			for (const auto &socket : into.sockets)
				socket->send(message);
		}
		res_.keep_alive(req_.keep_alive());
		res_.prepare_payload();
		// The next request is read only once this answer is written.
		http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code error, std::size_t) {
			if (!error)
				self->read();
		});
	}

	beast::tcp_stream stream_;
	beast::flat_buffer buffer_;
	http::request<http::string_body> req_;
	http::response<http::string_body> res_;
};

void accept(tcp::acceptor &acceptor)
{
	acceptor.async_accept([&acceptor](beast::error_code error, tcp::socket socket) {
		if (!error) {
			// Small lines go out at once rather than waiting to be coalesced.
			socket.set_option(tcp::no_delay(true));
			std::make_shared<http_session>(std::move(socket))->read();
		}
		// Accepting starts again after failures too.
		accept(acceptor);
	});
}

} // namespace

int main(int argc, char **argv)
try {
	net::io_context io{1};
	// A port of 0, as when no argument is given, lets the system choose one; it is printed so the
	// caller can find it.
	tcp::acceptor acceptor(io, {net::ip::make_address("127.0.0.1"),
	                            static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 0)});
	std::printf("%u\n", static_cast<unsigned>(acceptor.local_endpoint().port()));
	std::fflush(stdout);
	accept(acceptor);
	io.run();
	return 0;
} catch (const std::exception &error) {
	std::fprintf(stderr, "broadcast_server: %s\n", error.what());
	return 1;
}
