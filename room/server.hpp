// ladder-room's network side: HTTP and WebSocket from Boost.Beast, over
// TLS when given a certificate.  It presents what the rooms decide; it
// decides nothing itself.
#ifndef LADDER_ROOM_SERVER_HPP
#define LADDER_ROOM_SERVER_HPP

#include "rooms.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace room {

// Limits on everything that comes from the network.
struct limits {
	std::size_t connections = 20'000;    // open at once; more are closed at once
	std::size_t header_bytes = 8192;     // a request's start line and headers
	std::size_t statement_bytes = 65536; // POST /rooms
	std::size_t line_bytes = 4096;       // POST /r/ID/lines
	std::size_t listeners_per_room = 256;
	std::size_t queued_lines = 1024; // lines waiting for a slow page
	double requests_per_second = 20; // per connection, after a burst of
	double request_burst = 60;
	int idle_seconds = 30; // an HTTP connection between requests
};

struct server_settings {
	std::string address = "127.0.0.1";
	std::uint16_t port = 8080;
	std::string site; // the page's folder
	std::string tls_cert;
	std::string tls_key;
	limits limit;
};

// Serves the page and the rooms until SIGTERM or SIGINT, which drain:
// no new connections, pages told the server is going away, requests under
// way answered.  Says on standard error when it is listening.  Returns the
// exit status.
int serve(const server_settings &settings, rooms &held, const char *program);

} // namespace room

#endif
