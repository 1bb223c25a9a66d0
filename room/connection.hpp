// What the network side's connections share, and the names they give
// Beast's types.
#ifndef LADDER_ROOM_CONNECTION_HPP
#define LADDER_ROOM_CONNECTION_HPP

#include "server.hpp"
#include "site.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace room::network {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

using request = http::request<http::string_body>;
using response = http::response<http::string_body>;

// A request's path, split at its query.
struct target {
	std::string_view path;
	std::string_view query;
};

target split_target(std::string_view text);

// The number after `after=` in a query, or 0.
std::size_t lines_held(std::string_view query);

// What a room's path names: /r/ID, /r/ID/lines, /r/ID/transcript or
// /r/ID/events.
struct room_path {
	std::string id;
	std::string_view rest; // "", "lines", "transcript" or "events"
};

std::optional<room_path> read_room_path(std::string_view path);

// A token bucket: requests a connection, or a client address, may make,
// refilled over time.
class budget {
public:
	budget(double rate, double burst) : rate_(rate), tokens_(burst), cap_(burst) {}
	bool spend()
	{
		refill();
		if (tokens_ < 1)
			return false;
		tokens_ -= 1;
		return true;
	}
	// Tells whether the bucket is full again, as if it had never been spent.
	[[nodiscard]] bool full() const
	{
		const auto now = std::chrono::steady_clock::now();
		return tokens_ + rate_ * std::chrono::duration<double>(now - last_).count() >= cap_;
	}

private:
	void refill()
	{
		const auto now = std::chrono::steady_clock::now();
		tokens_ = std::min(cap_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
		last_ = now;
	}

	double rate_;
	double tokens_;
	double cap_;
	std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// What the server holds for one client address while it has connections
// open, or has spent requests not yet refilled.
struct client {
	std::size_t connections = 0;
	budget requests;
};

// What every connection shares: the rooms, the page, the limits, and the
// means to close every connection when the server drains.
struct shared {
	net::io_context &io;
	rooms &held;
	const server_settings &settings;
	const char *program = "ladder-room";
	served_site site{}; // read once at the start: nothing a request names can reach any other file
	std::optional<ssl::context> tls{};
	std::size_t connections = 0;
	bool draining = false;
	std::map<std::uint64_t, std::function<void()>> closers{};
	std::uint64_t next_closer = 1;
	std::map<net::ip::address, client> clients{};
	std::map<std::string, std::size_t, std::less<>> listening{}; // pages listening, by room
	// Called when a connection closes, so that the listener takes
	// connections again if it stopped at the limit.
	std::function<void()> slot_freed{};
	// Called when the last connection closes, once the server drains.
	std::function<void()> last_gone{};
	// The connections waiting for a request with nothing of it read yet,
	// oldest first, each with what lets it go: at the limit on
	// connections the oldest is let go to make room for a new one, so that
	// connections held idle cannot keep every newcomer out until they time
	// out.
	std::map<std::uint64_t, std::function<void()>> waiting{};
	std::uint64_t next_waiting = 1;

	// Lets the connection that has waited longest for a request go;
	// false when none waits.
	bool let_oldest_waiting_go()
	{
		if (waiting.empty())
			return false;
		const std::function<void()> go = std::move(waiting.begin()->second);
		waiting.erase(waiting.begin());
		go();
		return true;
	}

	std::uint64_t on_drain(std::function<void()> close)
	{
		closers.emplace(next_closer, std::move(close));
		return next_closer++;
	}
};

// A connection's place among those open, and among its address's, from
// its accept (before any TLS handshake) to its close; moved from the
// HTTP session to the WebSocket it becomes.
class slot {
public:
	slot(shared &all, const tcp::endpoint &peer);
	~slot();
	slot(const slot &) = delete;
	slot &operator=(const slot &) = delete;
	slot(slot &&) = delete;
	slot &operator=(slot &&) = delete;

	[[nodiscard]] const tcp::endpoint &peer() const { return peer_; }
	// Spends one request of the client address's budget; false when it
	// has none left.
	bool spend();

private:
	shared &all_;
	tcp::endpoint peer_;
	client &client_;
};
using held_slot = std::unique_ptr<slot>;

// Tells whether an error is how a connection normally ends (the peer
// closed or reset it, the server cancelled or timed it out), not worth a
// line of the log.
bool quiet(const beast::error_code &error);

// Writes one line on standard error about a connection's failure: the
// peer, what was being done and why it failed.
void report(const shared &all, const tcp::endpoint &peer, const char *doing, const std::string &why);

// One line of text: an acceptance, or why not.
response one_line(const request &req, int status, std::string_view reason);

// The answer to one request that is not a WebSocket's, from a client (its
// address as client_key gives it).
response answer_request(const request &req, shared &all, const std::string &client);

// The key a client's openings of rooms are counted under: its IPv4
// address, or the /64 of its IPv6 address.
std::string client_key(const net::ip::address &address);

// Serves a connection just accepted, over plain TCP or after a TLS
// handshake, until it closes.
void serve_plain(tcp::socket socket, shared &all, held_slot place);
void serve_tls(tcp::socket socket, shared &all, held_slot place);

} // namespace room::network

#endif
