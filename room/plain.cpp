/*
 * Serves a plain TCP connection by handing its socket to a new HTTP session, which is started at
 * once.
 */
#include "sessions.hpp"

namespace room::network {

void serve_plain(tcp::socket socket, shared &all)
{
	std::make_shared<http_session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), all)->start();
}

} // namespace room::network
