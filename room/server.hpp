// ladder-room's network side: HTTP and WebSocket from Boost.Beast, over
// TLS when given a certificate.  It presents what the rooms decide; it
// decides nothing itself.
#ifndef LADDER_ROOM_SERVER_HPP
#define LADDER_ROOM_SERVER_HPP

#include "rooms.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace room {

// Limits on everything that comes from the network.
struct limits {
	// Open at once, TLS handshakes included; at the limit no more are
	// accepted until one closes.  0 is as many as the limit on open files
	// allows, up to default_connections.
	std::size_t connections = 0;
	std::size_t connections_per_address = 256;
	std::size_t header_bytes = 8192;     // a request's start line and headers, and its trailer
	std::size_t statement_bytes = 65536; // POST /rooms
	std::size_t line_bytes = 4096;       // POST /r/ID/lines
	std::size_t listeners_per_room = 256;
	// Lines waiting for a slow page.  A room holds at most 100 lines (a
	// commit and a reveal for each of at most 50 players), and a page is
	// sent each line once, so a queue never holds more: the limit guards
	// against a fault, and is never reached by a page that reads slowly.
	std::size_t queued_lines = 100;
	std::size_t socket_message_bytes = 512; // a page's WebSocket message to the server
	double requests_per_second = 20;        // per connection, after a burst of
	double request_burst = 60;
	double address_requests_per_second = 200; // per client address, after a burst of
	double address_request_burst = 600;
	int idle_seconds = 30;   // a TLS handshake, a request, or an HTTP connection between requests
	int socket_seconds = 60; // a page's WebSocket silent this long, its ping unanswered
	room_limits rooms;       // the rooms kept and opened
	int store_timeout_ms = default_store_timeout_ms; // a locked or slow store
};

// The most connections kept open when --max-connections is not given: as
// many as the limit on open files allows, less the descriptors kept back,
// up to this.  A player holds two.
inline constexpr std::size_t default_connections = 100'000;

// Descriptors kept back from the connections besides those open when the
// server starts to serve (standard input, output and error, the stores,
// each loop's own, the listener, the signals' pipe): for the store's
// passing files and the like.
inline constexpr std::size_t spare_descriptors = 32;
// Where the descriptors open cannot be counted (no /proc): those kept back
// in all, and for each event loop (its own, and its store's files or
// socket).
inline constexpr std::size_t reserved_descriptors = 64;
inline constexpr std::size_t descriptors_per_loop = 8;

struct server_settings {
	std::string address = "127.0.0.1";
	std::uint16_t port = 8080;
	std::string site; // the page's folder
	std::string tls_cert;
	std::string tls_key;
	// The address the pages reach the server at, such as
	// https://ladder.example.org or https://example.org/ladder: the only
	// one whose room links are drawn as QR codes.  Empty: the Host the
	// request names.
	std::string public_url;
	limits limit;
	// Event loops, each a thread holding the rooms room_loop() gives it;
	// 0 is one a processor this process may run on (processors()).
	std::size_t loops = 0;
	// Whether other servers may listen on the same port (SO_REUSEPORT), the
	// system sharing the connections out among them: each is then one
	// process within its own limit on open files, all on one store.
	bool reuse_port = false;
};

// The processors this process may run on (its affinity, which taskset
// sets), at least 1.
std::size_t processors();

// Serves the page and the rooms until SIGTERM or SIGINT, which drain:
// no new connections, pages told the server is going away, requests under
// way answered.  `held` is each event loop's rooms, one a loop, each over
// a store connection of its own and shared with the others
// (rooms::share).  Says on standard error when it is listening.  Returns
// the exit status.
int serve(const server_settings &settings, std::span<rooms *const> held, const char *program);

} // namespace room

#endif
