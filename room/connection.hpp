// What the network side's connections share, and the names they give
// Beast's types.
#ifndef LADDER_ROOM_CONNECTION_HPP
#define LADDER_ROOM_CONNECTION_HPP

#include "server.hpp"
#include "site.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// What every event loop shares, under one lock: the connections open, by
// client address, and those waiting for a request.
struct common {
	std::mutex lock;
	std::size_t connections = 0;                  // under the lock
	std::map<net::ip::address, client> clients{}; // under the lock
	// The connections waiting for a request with nothing of it read yet,
	// oldest first, each with its loop and what lets it go (run on that
	// loop): at the limit on connections the oldest is let go to make room
	// for a new one, so that connections held idle cannot keep every
	// newcomer out until they time out.  Under the lock.
	std::map<std::uint64_t, std::pair<net::io_context *, std::function<void()>>> waiting{};
	std::uint64_t next_waiting = 1;
	// Names the pages listening to a room another loop holds.
	std::atomic<std::uint64_t> next_listener{1};
	std::atomic<bool> draining{false};
	// The loops have stopped: what is destroyed now posts nothing to them.
	std::atomic<bool> finished{false};
	// Set before the loops run and cleared after they end.  Called when a
	// connection closes, on any loop, so that the listener takes
	// connections again if it stopped at the limit; and when the last
	// connection closes, once the server drains.
	std::function<void()> slot_freed{};
	std::function<void()> last_gone{};
	// Called when a connection starts waiting for a request, on any loop,
	// so that the listener at the limit on connections may let it go.
	std::function<void()> connection_waits{};

	// Lets the connection that has waited longest for a request go;
	// false when none waits.
	bool let_oldest_waiting_go()
	{
		std::pair<net::io_context *, std::function<void()>> oldest;
		{
			const std::lock_guard<std::mutex> held(lock);
			if (waiting.empty())
				return false;
			oldest = std::move(waiting.begin()->second);
			waiting.erase(waiting.begin());
		}
		if (!finished)
			net::post(*oldest.first, std::move(oldest.second));
		return true;
	}
};

// What every connection on one event loop shares: the rooms this loop
// holds, the page, the limits, the other loops, and the means to close
// every connection when the server drains.  Only this loop's thread
// touches it, but for what is said to be read by all.
struct shared {
	net::io_context &io;
	rooms &held;
	const server_settings &settings;
	const served_site &site; // read once at the start: nothing a request names can reach any other file
	common &together;
	const char *program = "ladder-room";
	ssl::context *tls = nullptr;
	// Every loop, by index, this one among them; empty: this one alone.
	// Set before the loops run.
	std::vector<shared *> loops{};
	bool draining = false;
	std::map<std::uint64_t, std::function<void()>> closers{};
	std::uint64_t next_closer = 1;
	// Pages listening, by room, to the rooms this loop holds, on any loop.
	std::map<std::string, std::size_t, std::less<>> listening{};
	// The pages on other loops listening to rooms held here: their key,
	// and the token the rooms gave them.
	std::map<std::uint64_t, std::uint64_t> remote_listeners{};

	std::uint64_t on_drain(std::function<void()> close)
	{
		closers.emplace(next_closer, std::move(close));
		return next_closer++;
	}

	// The loop that holds the room of this id.
	shared &owner_of(std::string_view id) { return loops.size() < 2 ? *this : *loops[room_loop(id, loops.size())]; }

	// Runs the work on this loop, from any thread; nothing once the loops
	// have stopped.
	template <typename Work>
	void post(Work &&work)
	{
		if (!together.finished)
			net::post(io, std::forward<Work>(work));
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
	common &together_;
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
