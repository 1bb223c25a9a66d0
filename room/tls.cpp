#include "sessions.hpp"

namespace room::network {

// A room's WebSocket over TLS is compiled on its own, in tls_socket.cpp.
extern template class room_socket<tls_stream>;

void serve_tls(tcp::socket socket, shared &all)
{
	auto stream = std::make_shared<tls_stream>(std::move(socket), *all.tls);
	beast::get_lowest_layer(*stream).expires_after(std::chrono::seconds(all.settings.limit.idle_seconds));
	stream->async_handshake(ssl::stream_base::server, [stream, &all](beast::error_code error) {
		if (!error)
			std::make_shared<http_session<tls_stream>>(std::move(*stream), all)->start();
	});
}

} // namespace room::network
