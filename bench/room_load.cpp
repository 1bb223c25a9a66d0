// A load of players for a room server, over loopback: rooms of five
// players each play whole rounds, again and again, as phones would.  The
// first player of a room opens it (POST /rooms); every player listens to
// the room's WebSocket and, once all five listen, posts a commitment on an
// HTTP connection of its own; once it has heard every commitment it posts
// its reveal; once it has heard every line the room is done and the next
// round opens a new room.  It reports the rounds finished and, for every
// line, the time from its POST being sent to the last of the other four
// players holding it.  It judges nothing; bench/room-load runs it.
//
// With a pause, each player takes up to that long, at random, to commit
// once everyone listens, as people do, while the room's page stays
// connected; without one the rooms play as fast as the server lets them.
//
// With several ports (PORT,PORT,...), servers sharing one store, the
// players of each room are dealt out among the servers in turn, so that
// every room's lines cross from server to server.
//
// Each connection leaves from a source address of its own among 127.0.0.2
// to 127.0.0.254, all of them loopback, so that more connections than one
// address has ephemeral ports (about 28,000) can be made.  It prints the
// rounds, the seconds and its own processor time: a load generator busy all
// the time measures itself, not the server.
//
// Usage: room_load PORT[,PORT]... PLAYERS SECONDS PAUSE_MS LATENCY_FILE
// Boost first: play's headers bring the message macros (_, n_), which
// Boost's member names would meet.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <crypto/crypto.hpp>
#include <play/draw.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using clock_type = std::chrono::steady_clock;

constexpr int room_size = 5;

// Opens a socket bound to the next loopback source address in turn, for
// async_connect to take as it is.
void bind_next_source(tcp::socket &socket)
{
	static unsigned next = 0;
	const unsigned host = 2 + next++ % 253;
	socket.open(tcp::v4());
	socket.bind({net::ip::address_v4((127U << 24U) | host), 0});
}

const std::string statement =
        "ladder-play words 1\nrows 10\nshuffle\nround load\nname P0\nname P1\nname P2\nname P3\nname P4\n"
        "outcome buys coffee\noutcome -\noutcome -\noutcome -\noutcome -\n";

struct lines_of_player {
	std::string commit;
	std::string reveal;
};

// Every room has the same statement, so one set of lines serves all: the
// signed lines ladder-play --commit and --reveal make, or with `unsigned`
// the lines made before reveals were signed, which rooms still take, to
// measure the server apart from the signatures' cost.
std::vector<lines_of_player> lines_of_players(bool unsigned_lines)
{
	const play::cryptography suite{crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign,
	                               crypto::ed25519_verify};
	const std::string digest = play::hex_text(crypto::sha256(statement));
	const std::string tag = digest.substr(0, play::tag_digits);
	const std::string salt(play::salt_digits, 'a');
	std::vector<std::string> names;
	std::vector<std::string> commits;
	std::vector<std::string> secrets;
	for (int i = 0; i < room_size; ++i) {
		names.push_back("P" + std::to_string(i));
		const play::composed_statement made = play::compose_commitment(
		        statement, names.back(), salt, std::string(64, static_cast<char>('1' + i)),
		        "word of " + names.back(), suite);
		const std::size_t end = made.text.find('\n');
		commits.push_back(made.text.substr(0, end));
		secrets.push_back(made.text.substr(end + 1, made.text.size() - end - 2));
	}
	std::vector<lines_of_player> lines;
	lines.reserve(names.size());
	for (std::size_t i = 0; i < names.size(); ++i) {
		const std::string word = "word of " + names[i];
		if (unsigned_lines) {
			std::string commit = "commit:";
			commit.append(tag).append(" ").append(names[i]).append(" ");
			commit.append(
			        play::hex_text(crypto::sha256(play::commitment_text(digest, names[i], salt, word))));
			std::string reveal = "reveal:";
			reveal.append(tag).append(" ").append(names[i]).append(" ").append(salt).append(" ").append(
			        word);
			lines.push_back({std::move(commit), std::move(reveal)});
			continue;
		}
		std::vector<std::string> known{secrets[i]};
		known.insert(known.end(), commits.begin(), commits.end());
		const std::string reveal = play::compose_reveal(statement, names, known, suite).text;
		lines.push_back({commits[i], reveal.substr(0, reveal.size() - 1)});
	}
	return lines;
}

// One keep-alive HTTP connection, one request at a time.
class http_connection : public std::enable_shared_from_this<http_connection> {
public:
	using answered = std::function<void(int status, const std::string &location)>;
	using sending = std::function<void()>;

	http_connection(net::io_context &io, tcp::endpoint server) : stream_(io), server_(std::move(server)) {}

	// Posts the body; `sent` is called as the request is written, after
	// any before it on this connection are answered.
	void post(
	        std::string target, std::string body, answered then, sending sent = [] {})
	{
		queue_.push_back({std::move(target), std::move(body), std::move(then), std::move(sent)});
		if (queue_.size() == 1)
			next();
	}

	// Connects before any request, so that no round waits for it.
	void connect(const std::function<void()> &then)
	{
		bind_next_source(stream_.socket());
		stream_.async_connect(server_, [self = shared_from_this(), then](beast::error_code error) {
			if (error) {
				std::fprintf(stderr, "room_load: cannot connect: %s\n", error.message().c_str());
				std::exit(1);
			}
			self->connected_ = true;
			self->stream_.socket().set_option(tcp::no_delay(true));
			then();
		});
	}

private:
	struct request {
		std::string target;
		std::string body;
		answered then;
		sending sent;
	};

	void next()
	{
		if (!connected_) {
			beast::error_code ignored;
			stream_.socket().close(ignored);
			bind_next_source(stream_.socket());
			stream_.async_connect(server_, [self = shared_from_this()](beast::error_code error) {
				if (error) {
					std::fprintf(stderr, "room_load: cannot connect: %s\n",
					             error.message().c_str());
					std::exit(1);
				}
				self->connected_ = true;
				self->stream_.socket().set_option(tcp::no_delay(true));
				self->next();
			});
			return;
		}
		req_ = {http::verb::post, queue_.front().target, 11};
		req_.set(http::field::host, "127.0.0.1");
		req_.body() = queue_.front().body;
		req_.prepare_payload();
		queue_.front().sent();
		http::async_write(stream_, req_, [self = shared_from_this()](beast::error_code error, std::size_t) {
			if (error) {
				self->again(error);
				return;
			}
			self->res_ = {};
			http::async_read(self->stream_, self->buffer_, self->res_,
			                 [self](beast::error_code failed, std::size_t) {
				                 if (failed) {
					                 self->again(failed);
					                 return;
				                 }
				                 self->retries_ = 0;
				                 const request done = std::move(self->queue_.front());
				                 self->queue_.pop_front();
				                 done.then(static_cast<int>(self->res_.result_int()),
				                           std::string(self->res_[http::field::location]));
				                 if (!self->queue_.empty())
					                 self->next();
			                 });
		});
	}

	// A connection the server closed, idle too long, is made again, as a
	// browser would, and the request sent again.
	void again(beast::error_code error)
	{
		if (++retries_ > 3) {
			std::fprintf(stderr, "room_load: no answer: %s\n", error.message().c_str());
			std::exit(1);
		}
		beast::error_code ignored;
		stream_.socket().close(ignored);
		buffer_.clear();
		connected_ = false;
		next();
	}

	beast::tcp_stream stream_;
	tcp::endpoint server_;
	bool connected_ = false;
	int retries_ = 0;
	std::deque<request> queue_;
	http::request<http::string_body> req_;
	http::response<http::string_body> res_;
	beast::flat_buffer buffer_;
};

struct room_round;

struct player {
	int index = 0;
	tcp::endpoint server; // where its connections go
	std::shared_ptr<http_connection> http;
	std::unique_ptr<net::steady_timer> timer;
	std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
	beast::flat_buffer incoming;
	int heard = 0;
	int commitments_heard = 0;
	bool revealed = false;
};

// A line on its way: when it was sent, by whom, and how many of the
// others hold it.
struct line_in_flight {
	clock_type::time_point sent;
	int poster = 0;
	int held = 0;
};

class load {
public:
	load(net::io_context &io, std::vector<tcp::endpoint> servers, int players, std::chrono::seconds length,
	     std::chrono::milliseconds pause)
	    : io_(io), end_(clock_type::now() + length), pause_(pause),
	      lines_(lines_of_players(std::getenv("ROOM_LOAD_UNSIGNED") != nullptr))
	{
		rooms_.resize(static_cast<std::size_t>(players / room_size));
		std::size_t dealt = 0;
		for (room &each : rooms_) {
			for (int i = 0; i < room_size; ++i) {
				auto one = std::make_unique<player>();
				one->index = i;
				one->server = servers[dealt++ % servers.size()];
				one->http = std::make_shared<http_connection>(io_, one->server);
				one->timer = std::make_unique<net::steady_timer>(io_);
				each.players.push_back(std::move(one));
			}
		}
	}

	// Connects every player's HTTP connection, then starts the rounds and
	// the clock.
	void start(const std::function<void()> &started)
	{
		waiting_ = rooms_.size() * room_size;
		for (const room &each : rooms_)
			for (const auto &one : each.players)
				one->http->connect([this, started] {
					if (--waiting_ > 0)
						return;
					started();
					// The rooms start spread over the pause, as people come.
					for (room &all : rooms_)
						start_later(all);
				});
	}

	void set_end(clock_type::time_point end) noexcept { end_ = end; }

	[[nodiscard]] long rounds() const noexcept { return rounds_; }
	[[nodiscard]] const std::vector<double> &latencies() const noexcept { return latencies_; }

private:
	struct room {
		std::string path;
		std::vector<std::unique_ptr<player>> players;
		int listening = 0;
		int done = 0;
		int closed = 0;
		std::map<std::string, line_in_flight> in_flight;
	};

	void start_later(room &each)
	{
		if (pause_.count() == 0) {
			open(each);
			return;
		}
		player &first = *each.players.front();
		first.timer->expires_after(std::chrono::milliseconds(
		        static_cast<long>(spread_() % static_cast<unsigned long>(pause_.count()))));
		first.timer->async_wait([this, &each](beast::error_code) { open(each); });
	}

	void open(room &each)
	{
		if (clock_type::now() >= end_) {
			if (++finished_rooms_ == rooms_.size())
				io_.stop();
			return;
		}
		each.listening = 0;
		each.done = 0;
		each.closed = 0;
		each.in_flight.clear();
		each.players.front()->http->post(
		        "/rooms", statement, [this, &each](int status, const std::string &where) {
			        if (status != 201) {
				        std::fprintf(stderr, "room_load: POST /rooms answered %d\n", status);
				        std::exit(1);
			        }
			        each.path = where;
			        for (const auto &one : each.players)
				        listen(each, *one);
		        });
	}

	void listen(room &each, player &one)
	{
		one.ws = std::make_unique<websocket::stream<beast::tcp_stream>>(io_);
		one.heard = 0;
		one.commitments_heard = 0;
		one.revealed = false;
		bind_next_source(beast::get_lowest_layer(*one.ws).socket());
		beast::get_lowest_layer(*one.ws).async_connect(one.server, [this, &each,
		                                                            &one](beast::error_code error) {
			if (error) {
				std::fprintf(stderr, "room_load: cannot connect a socket: %s\n",
				             error.message().c_str());
				std::exit(1);
			}
			beast::get_lowest_layer(*one.ws).socket().set_option(tcp::no_delay(true));
			one.ws->async_handshake("127.0.0.1", each.path + "/events",
			                        [this, &each, &one](beast::error_code failed) {
				                        if (failed) {
					                        std::fprintf(stderr, "room_load: no WebSocket: %s\n",
					                                     failed.message().c_str());
					                        std::exit(1);
				                        }
				                        read(each, one);
				                        if (++each.listening == room_size)
					                        for (const auto &player : each.players)
						                        think(each, *player);
			                        });
		});
	}

	// Commits after thinking a while, or at once without a pause.
	void think(room &each, player &one)
	{
		const std::string &line = lines_[static_cast<std::size_t>(one.index)].commit;
		if (pause_.count() == 0) {
			post(each, one, line);
			return;
		}
		one.timer->expires_after(std::chrono::milliseconds(
		        static_cast<long>(spread_() % static_cast<unsigned long>(pause_.count()))));
		one.timer->async_wait([&each, &one, &line](beast::error_code) { post(each, one, line); });
	}

	static void post(room &each, player &one, const std::string &line)
	{
		line_in_flight &flying = each.in_flight[line];
		flying = {clock_type::now(), one.index, 0};
		one.http->post(
		        each.path + "/lines", line,
		        [](int status, const std::string &) {
			        if (status != 200) {
				        std::fprintf(stderr, "room_load: a line was answered %d\n", status);
				        std::exit(1);
			        }
		        },
		        [&flying] { flying.sent = clock_type::now(); });
	}

	void read(room &each, player &one)
	{
		one.ws->async_read(one.incoming, [this, &each, &one](beast::error_code error, std::size_t) {
			// The round's end closes the socket; once all five are closed
			// the next round opens, with sockets of its own.
			if (error) {
				if (++each.closed == room_size)
					open(each);
				return;
			}
			const std::string message = beast::buffers_to_string(one.incoming.data());
			one.incoming.consume(one.incoming.size());
			heard(each, one, message.substr(message.find(' ') + 1));
			read(each, one);
		});
	}

	void heard(room &each, player &one, const std::string &line)
	{
		++one.heard;
		const auto flying = each.in_flight.find(line);
		if (flying != each.in_flight.end() && flying->second.poster != one.index &&
		    ++flying->second.held == room_size - 1)
			latencies_.push_back(
			        std::chrono::duration<double, std::milli>(clock_type::now() - flying->second.sent)
			                .count());
		if (line.starts_with("commit") && ++one.commitments_heard == room_size && !one.revealed) {
			one.revealed = true;
			post(each, one, lines_[static_cast<std::size_t>(one.index)].reveal);
		}
		if (one.heard == 2 * room_size) {
			beast::error_code ignored;
			beast::get_lowest_layer(*one.ws).socket().close(ignored);
			if (++each.done == room_size)
				++rounds_;
		}
	}

	net::io_context &io_;
	clock_type::time_point end_;
	std::chrono::milliseconds pause_;
	std::minstd_rand spread_{1};
	std::vector<lines_of_player> lines_;
	std::vector<room> rooms_;
	std::size_t finished_rooms_ = 0;
	std::size_t waiting_ = 0; // connections still to make
	long rounds_ = 0;
	std::vector<double> latencies_;
};

} // namespace

namespace {

int run(int argc, char **argv)
{
	if (argc != 6) {
		std::fprintf(stderr, "usage: room_load PORT[,PORT]... PLAYERS SECONDS PAUSE_MS LATENCY_FILE\n");
		return 2;
	}
	net::io_context io{1};
	std::vector<tcp::endpoint> servers;
	for (const char *port = argv[1]; *port != '\0';) {
		servers.emplace_back(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(port)));
		const char *comma = std::strchr(port, ',');
		port = comma != nullptr ? comma + 1 : port + std::strlen(port);
	}
	const std::chrono::seconds length(std::atoi(argv[3]));
	load players(io, servers, std::atoi(argv[2]), length, std::chrono::milliseconds(std::atoi(argv[4])));
	auto started = clock_type::now();
	players.start([&] {
		started = clock_type::now();
		players.set_end(started + length);
	});
	io.run();
	const double seconds = std::chrono::duration<double>(clock_type::now() - started).count();
	std::ofstream out(argv[5]);
	for (const double latency : players.latencies())
		out << latency << '\n';
	rusage used{};
	getrusage(RUSAGE_SELF, &used);
	const double busy = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
	                    static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
	std::printf("%ld %.3f %.3f\n", players.rounds(), seconds, busy);
	return 0;
}

} // namespace

int main(int argc, char **argv)
{
	try {
		return run(argc, argv);
	} catch (const std::exception &error) {
		std::fprintf(stderr, "room_load: %s\n", error.what());
		return 1;
	}
}
