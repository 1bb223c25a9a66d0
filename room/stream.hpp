// A connection's bytes, over plain TCP or over TLS, behind one type.
//
// Beast's HTTP and WebSocket code is templates over the stream beneath it,
// and each stream type compiles all of it again: for plain TCP and again
// for TLS, the sessions were most of the program's build.  Over any_stream
// they are compiled once, and only reading, writing and closing are
// compiled for each kind of stream, in streams.cpp.
// A read or a write costs one virtual call and one allocation for its
// handler, next to a system call.
#ifndef LADDER_ROOM_STREAM_HPP
#define LADDER_ROOM_STREAM_HPP

#include "connection.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace room::network {

// A move-only callable of one signature, whatever its type: a handler
// handed down to a stream that cannot know it.  It is called at most once.
template <typename Signature>
class erased_handler;

template <typename... Args>
class erased_handler<void(Args...)> {
public:
	template <typename Handler, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Handler>, erased_handler>>>
	explicit erased_handler(Handler &&handler)
	    : held_(std::make_unique<holder<std::decay_t<Handler>>>(std::forward<Handler>(handler)))
	{
	}

	void operator()(Args... args)
	{
		// The handler is freed after its call, whatever the call does
		// with this object.
		const std::unique_ptr<base> held = std::move(held_);
		held->call(std::move(args)...);
	}

private:
	struct base {
		base() = default;
		virtual ~base() = default;
		base(const base &) = delete;
		base &operator=(const base &) = delete;
		base(base &&) = delete;
		base &operator=(base &&) = delete;
		virtual void call(Args... args) = 0;
	};

	template <typename Handler>
	struct holder final : base {
		explicit holder(Handler h) : handler(std::move(h)) {}
		void call(Args... args) override { handler(std::move(args)...); }
		Handler handler;
	};

	std::unique_ptr<base> held_;
};

using transfer_handler = erased_handler<void(beast::error_code, std::size_t)>;
using close_handler = erased_handler<void(beast::error_code)>;

// The first few buffers of a sequence.  A read or a write may move fewer
// bytes than it was given, so a stream handed only the first few keeps its
// promise to the code above it.
template <typename Buffer>
struct buffer_list {
	using value_type = Buffer;
	using const_iterator = const Buffer *;

	static constexpr std::size_t most = 8;
	std::array<Buffer, most> items{};
	std::size_t count = 0;

	template <typename Sequence>
	static buffer_list first_of(const Sequence &buffers)
	{
		buffer_list list;
		for (const auto &buffer : beast::buffers_range_ref(buffers)) {
			if (list.count == most)
				break;
			list.items[list.count++] = Buffer(buffer);
		}
		return list;
	}

	[[nodiscard]] const Buffer *begin() const { return items.data(); }
	[[nodiscard]] const Buffer *end() const { return items.data() + count; }
};

// A stream Beast can read, write and close, which is plain TCP or TLS
// inside.  Its lowest layer is the TCP stream with its timeouts.
class any_stream {
public:
	using executor_type = beast::tcp_stream::executor_type;

	// What each kind of stream does for itself.
	class kind {
	public:
		kind() = default;
		virtual ~kind() = default;
		kind(const kind &) = delete;
		kind &operator=(const kind &) = delete;
		kind(kind &&) = delete;
		kind &operator=(kind &&) = delete;

		virtual beast::tcp_stream &tcp() = 0;
		virtual void read_some(buffer_list<net::mutable_buffer> buffers, transfer_handler done) = 0;
		virtual void write_some(buffer_list<net::const_buffer> buffers, transfer_handler done) = 0;
		// Ends the connection politely: no more bytes from this side.
		virtual void shutdown(close_handler done) = 0;
		// What a WebSocket's close does to the stream beneath it.
		virtual void teardown(beast::role_type role, close_handler done) = 0;
	};

	explicit any_stream(std::unique_ptr<kind> inside) : inside_(std::move(inside)) {}

	executor_type get_executor() { return inside_->tcp().get_executor(); }
	beast::tcp_stream &next_layer() { return inside_->tcp(); }

	template <typename MutableBuffers, typename Handler>
	auto async_read_some(const MutableBuffers &buffers, Handler &&handler)
	{
		return transfer<net::mutable_buffer>(&kind::read_some, buffers, std::forward<Handler>(handler));
	}

	template <typename ConstBuffers, typename Handler>
	auto async_write_some(const ConstBuffers &buffers, Handler &&handler)
	{
		return transfer<net::const_buffer>(&kind::write_some, buffers, std::forward<Handler>(handler));
	}

	template <typename Handler>
	void async_shutdown(Handler &&handler)
	{
		inside_->shutdown(close_handler(std::forward<Handler>(handler)));
	}

	// Found by Beast's WebSocket when it closes: the stream's own teardown.
	template <typename Handler>
	friend void async_teardown(beast::role_type role, any_stream &stream, Handler &&handler)
	{
		stream.inside_->teardown(role, close_handler(std::forward<Handler>(handler)));
	}

private:
	// A read or a write: its handler erased and its first few buffers
	// listed, for the kind of stream inside.
	template <typename Buffer, typename Buffers, typename Handler>
	auto transfer(void (kind::*move_bytes)(buffer_list<Buffer>, transfer_handler), const Buffers &buffers,
	              Handler &&handler)
	{
		return net::async_initiate<Handler, void(beast::error_code, std::size_t)>(
		        [this, move_bytes](auto &&done, buffer_list<Buffer> list) {
			        ((*inside_).*move_bytes)(list, transfer_handler(std::forward<decltype(done)>(done)));
		        },
		        handler, buffer_list<Buffer>::first_of(buffers));
	}

	std::unique_ptr<kind> inside_;
};

// A plain TCP connection as a stream.
any_stream plain_stream(tcp::socket socket);

// Serves HTTP on a connection, and a room's WebSocket if one is asked for,
// until it closes.
void serve_http(any_stream stream, shared &all, held_slot place);

} // namespace room::network

#endif
