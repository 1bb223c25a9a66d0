// The two kinds of stream a connection may be: plain TCP, and TLS over it.
// Each is compiled here once; what runs over them is in sessions.cpp.
#include "stream.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>

namespace room::network {

namespace {

// What both kinds do alike: reading, writing and a WebSocket's teardown
// go straight to the stream held, which Beast knows how to do for each.
template <typename Stream>
class kind_over : public any_stream::kind {
public:
	explicit kind_over(Stream &&stream) : stream_(std::move(stream)) {}

	void read_some(buffer_list<net::mutable_buffer> buffers, transfer_handler done) final
	{
		stream_.async_read_some(buffers, std::move(done));
	}

	void write_some(buffer_list<net::const_buffer> buffers, transfer_handler done) final
	{
		stream_.async_write_some(buffers, std::move(done));
	}

	void teardown(beast::role_type role, close_handler done) final
	{
		async_teardown(role, stream_, std::move(done));
	}

protected:
	Stream &stream() { return stream_; }

private:
	Stream stream_;
};

class plain_kind final : public kind_over<beast::tcp_stream> {
public:
	explicit plain_kind(tcp::socket socket) : kind_over(beast::tcp_stream(std::move(socket))) {}

	beast::tcp_stream &tcp() override { return stream(); }

	void shutdown(close_handler done) override
	{
		beast::error_code error;
		stream().socket().shutdown(tcp::socket::shutdown_send, error);
		net::post(stream().get_executor(), [done = std::move(done), error]() mutable { done(error); });
	}
};

using tls_stream = beast::ssl_stream<beast::tcp_stream>;

class tls_kind final : public kind_over<tls_stream> {
public:
	using kind_over::kind_over;

	beast::tcp_stream &tcp() override { return beast::get_lowest_layer(stream()); }

	void shutdown(close_handler done) override { stream().async_shutdown(std::move(done)); }
};

} // namespace

any_stream plain_stream(tcp::socket socket)
{
	return any_stream(std::make_unique<plain_kind>(std::move(socket)));
}

void serve_plain(tcp::socket socket, shared &all, held_slot place)
{
	serve_http(plain_stream(std::move(socket)), all, std::move(place));
}

// The handshake holds its connection's place, so that connections that
// never say hello count against the limit, and it must be done within the
// idle time.  The drain cancels it.
void serve_tls(tcp::socket socket, shared &all, held_slot place)
{
	auto stream = std::make_shared<tls_stream>(std::move(socket), *all.tls);
	beast::get_lowest_layer(*stream).expires_after(std::chrono::seconds(all.settings.limit.idle_seconds));
	const std::uint64_t closer = all.on_drain([weak = std::weak_ptr<tls_stream>(stream)] {
		if (const auto held = weak.lock())
			beast::get_lowest_layer(*held).cancel();
	});
	stream->async_handshake(ssl::stream_base::server, [stream, &all, closer,
	                                                   place = std::move(place)](beast::error_code error) mutable {
		all.closers.erase(closer);
		if (error) {
			if (!quiet(error))
				report(all, place->peer(), "in the TLS handshake", error.message());
			return;
		}
		serve_http(any_stream(std::make_unique<tls_kind>(std::move(*stream))), all, std::move(place));
	});
}

} // namespace room::network
