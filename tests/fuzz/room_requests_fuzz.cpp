// Feeds raw bytes to ladder-room's whole request path, as one connection
// would send them: the HTTP parser, the limits, the routing, the answers
// against a store in memory, and a room's WebSocket once a request asks
// for one.  Built with libFuzzer (the fuzz preset) it explores; built
// without, its main replays the files it is given, so that every input
// that once failed stays a test.
//
// An input's first byte chooses how many bytes each read hands over, so
// that requests are also parsed piece by piece; the rest is the bytes.
#include "room/rooms.hpp"
#include "room/store.hpp"
#include "room/stream.hpp"

#include <crypto/crypto.hpp>

#include <boost/asio/post.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace room::network;

// A connection's bytes from memory: the input, read in pieces, and the
// answers counted and dropped.  Every operation completes through the
// loop, as a socket's would.
class memory_kind final : public any_stream::kind {
public:
	memory_kind(net::io_context &io, std::string_view input, std::size_t piece)
	    : tcp_(io), input_(input), piece_(piece)
	{
	}

	beast::tcp_stream &tcp() override { return tcp_; }

	void read_some(buffer_list<net::mutable_buffer> buffers, transfer_handler done) override
	{
		beast::error_code error;
		std::size_t moved = 0;
		if (input_.empty())
			error = net::error::eof;
		else
			moved = net::buffer_copy(buffers, net::buffer(input_.data(), std::min(piece_, input_.size())));
		input_.remove_prefix(moved);
		complete(std::move(done), error, moved);
	}

	void write_some(buffer_list<net::const_buffer> buffers, transfer_handler done) override
	{
		complete(std::move(done), {}, net::buffer_size(buffers));
	}

	void shutdown(close_handler done) override { closed(std::move(done)); }
	void teardown(beast::role_type /*role*/, close_handler done) override { closed(std::move(done)); }

private:
	void complete(transfer_handler done, beast::error_code error, std::size_t moved)
	{
		net::post(tcp_.get_executor(),
		          [done = std::move(done), error, moved]() mutable { done(error, moved); });
	}

	void closed(close_handler done)
	{
		input_ = {};
		net::post(tcp_.get_executor(), [done = std::move(done)]() mutable { done({}); });
	}

	beast::tcp_stream tcp_;
	std::string_view input_;
	std::size_t piece_;
};

// Room ids from a counter, so that the first room, opened at the start, is
// 000...0 and the seeds can name it.
int counted_bytes(std::span<std::uint8_t> bytes)
{
	static std::uint64_t next = 0;
	std::uint64_t value = next++;
	for (std::uint8_t &byte : bytes) {
		byte = static_cast<std::uint8_t>(value & 0xff);
		value >>= 8;
	}
	return 0;
}

constexpr std::string_view statement = "ladder-play words 1\nrows 10\nround 0123456789abcdef0123456789abcdef\nname "
                                       "Al\nname Bea\noutcome coffee\noutcome -\n";

// What every input shares: the store, in memory, and its rooms, one of
// them open, and the page.
struct world {
	std::unique_ptr<room::store> kept = room::open_store(":memory:");
	room::rooms held{*kept,
	                 {crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign, crypto::ed25519_verify},
	                 [] { return std::int64_t{1'797'249'603}; },
	                 [] { return std::int64_t{0}; },
	                 counted_bytes,
	                 // Every input may open rooms: the limits on opening
	                 // them would soon leave only their refusal to reach.
	                 {.max_rooms = 1'000'000'000, .rooms_per_minute = 1e9, .room_burst = 1e9}};
	room::server_settings settings;
	served_site site;

	world()
	{
		site.files["index.html"].bytes =
		        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<title>A room</title>\n</head>\n";
		make_site(site, "", 0);
		settings.limit.connections = 1000;
		// The seeds name this room: without it they would reach only
		// the refusals.
		const room::answer opened = held.open(statement);
		if (opened.status != 201) {
			std::fprintf(stderr, "room_requests_fuzz: cannot open the room: %s\n", opened.text.c_str());
			std::abort();
		}
	}
};

// One connection's run: what it shares with the server outlives the loop,
// whose destruction ends what is still pending (a WebSocket's timers).
struct one_connection {
	common together;
	shared all;
	net::io_context io{1};

	explicit one_connection(world &w)
	    : all{.io = io,
	          .held = w.held,
	          .settings = w.settings,
	          .site = w.site,
	          .together = together,
	          .program = "fuzz"}
	{
	}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	static world w;
	if (size == 0)
		return 0;
	const std::size_t piece = std::size_t{data[0]} + 1;
	// libFuzzer hands bytes; the server reads chars.
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	const std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
	one_connection run(w);
	auto place = std::make_unique<slot>(run.all, tcp::endpoint(net::ip::make_address("192.0.2.1"), 40000));
	serve_http(any_stream(std::make_unique<memory_kind>(run.io, input, piece)), run.all, std::move(place));
	while (run.io.poll() > 0) {
	}
	return 0;
}

#ifndef LADDER_LIBFUZZER
// Replays each file named, as libFuzzer would run it.  An exception that
// escapes an input fails the test, as it would end the fuzzer.
int main(int argc, char **argv)
{
	const std::span<char *> files(argv + 1, static_cast<std::size_t>(argc - 1));
	try {
		for (const char *file : files) {
			std::ifstream in(file, std::ios::binary);
			const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
			                                      std::istreambuf_iterator<char>());
			if (!in.eof() && in.fail()) {
				std::fprintf(stderr, "room_requests_fuzz: cannot read %s\n", file);
				return 1;
			}
			LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
		}
	} catch (const std::exception &error) {
		std::fprintf(stderr, "room_requests_fuzz: %s\n", error.what());
		return 1;
	}
	std::printf("room_requests_fuzz: %zu inputs replayed\n", files.size());
	return 0;
}
#endif
