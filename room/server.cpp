#include "connection.hpp"

#include <cli/cli.hpp>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace room {

namespace network {

namespace {

std::string address_text(const tcp::endpoint &at)
{
	const std::string address = at.address().to_string();
	return at.address().is_v6() ? "[" + address + "]" : address;
}

// Takes connections until the server drains.  At the limit on connections,
// or on open files, it stops taking them: the kernel holds those that come
// meanwhile in the listener's backlog, and they are taken when a
// connection closes (or, for open files, which other things free too,
// after a short wait) instead of being accepted only to be closed.  At the
// limit on connections it lets the connection go that has waited longest
// for a request, so that idle connections cannot hold every place until
// their time is up.
class doorway : public std::enable_shared_from_this<doorway> {
public:
	doorway(shared &all, tcp::acceptor &acceptor) : all_(all), acceptor_(acceptor), pause_(all.io) {}

	void accept()
	{
		waiting_ = false;
		if (all_.draining)
			return;
		if (all_.connections >= all_.settings.limit.connections) {
			// The connection that has waited longest for a request goes,
			// and its slot, once freed, takes the next newcomer.
			(void)all_.let_oldest_waiting_go();
			wait(std::nullopt);
			return;
		}
		acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
			if (error == net::error::operation_aborted)
				return;
			if (error == net::error::no_descriptors || error.value() == ENFILE ||
			    error == net::error::no_buffer_space || error == net::error::no_memory) {
				self->wait(error);
				return;
			}
			if (error && error != net::error::connection_aborted)
				self->say(cli::format("cannot accept a connection: %s", error.message().c_str()));
			if (!error)
				self->take(std::move(socket));
			self->accept();
		});
	}

	// Takes connections again, if it stopped at a limit.
	void slot_freed()
	{
		if (!waiting_)
			return;
		pause_.cancel();
		net::post(all_.io, [self = shared_from_this()] {
			if (self->waiting_)
				self->accept();
		});
	}

private:
	// Stops taking connections until one closes, or after a tenth of a
	// second when the system ran short of something else.
	void wait(std::optional<beast::error_code> error)
	{
		waiting_ = true;
		if (error)
			say(cli::format("not accepting for now: %s", error->message().c_str()));
		else
			say(cli::format("not accepting for now: %zu connections are open, the most allowed",
			                all_.connections));
		if (!error)
			return;
		pause_.expires_after(std::chrono::milliseconds(100));
		pause_.async_wait([self = shared_from_this()](beast::error_code cancelled) {
			if (!cancelled && self->waiting_)
				self->accept();
		});
	}

	// Logs why the listener stopped, at most once a minute: under a flood
	// it stops and starts again many times a second.
	void say(const std::string &message)
	{
		const auto now = std::chrono::steady_clock::now();
		if (said_ && now - *said_ < std::chrono::minutes(1))
			return;
		said_ = now;
		cli::complain(all_.program, "%s", message.c_str());
	}

	void take(tcp::socket socket)
	{
		beast::error_code failed;
		const tcp::endpoint peer = socket.remote_endpoint(failed);
		if (failed || all_.draining)
			return; // closed as the socket goes
		const auto found = all_.clients.find(peer.address());
		if (found != all_.clients.end() &&
		    found->second.connections >= all_.settings.limit.connections_per_address)
			return;
		// Lines are small and each should reach its page at once, not
		// wait to be joined with the next.
		socket.set_option(tcp::no_delay(true), failed);
		auto place = std::make_unique<slot>(all_, peer);
		if (all_.tls)
			serve_tls(std::move(socket), all_, std::move(place));
		else
			serve_plain(std::move(socket), all_, std::move(place));
	}

	shared &all_;
	tcp::acceptor &acceptor_;
	net::steady_timer pause_;
	bool waiting_ = false;
	std::optional<std::chrono::steady_clock::time_point> said_;
};

} // namespace

slot::slot(shared &all, const tcp::endpoint &peer)
    : all_(all), peer_(peer),
      client_(all.clients
                      .try_emplace(peer.address(), client{0, budget(all.settings.limit.address_requests_per_second,
                                                                    all.settings.limit.address_request_burst)})
                      .first->second)
{
	++all_.connections;
	++client_.connections;
}

slot::~slot()
{
	// An address whose budget is full again is forgotten, so that the map
	// holds only the addresses with connections or recent requests; the
	// others are swept by the server now and then.
	if (--client_.connections == 0 && client_.requests.full())
		all_.clients.erase(peer_.address());
	--all_.connections;
	if (all_.slot_freed)
		all_.slot_freed();
	if (all_.connections == 0 && all_.draining && all_.last_gone)
		all_.last_gone();
}

bool slot::spend()
{
	return client_.requests.spend();
}

bool quiet(const beast::error_code &error)
{
	return error == net::error::operation_aborted || error == net::error::eof ||
	       error == net::error::connection_reset || error == net::error::broken_pipe ||
	       error == net::error::not_connected || error == beast::error::timeout ||
	       error == http::error::end_of_stream || error == ssl::error::stream_truncated;
}

void report(const shared &all, const tcp::endpoint &peer, const char *doing, const std::string &why)
{
	cli::complain(all.program, "%s:%u: %s: %s", address_text(peer).c_str(), static_cast<unsigned>(peer.port()),
	              doing, why.c_str());
}

namespace {

// The loaded TLS context, or why there is none.
std::string load_tls(const server_settings &settings, ssl::context &tls)
{
	beast::error_code error;
	tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
	                ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
	tls.use_certificate_chain_file(settings.tls_cert, error);
	if (error)
		return cli::format("cannot read the certificate %s: %s", cli::quote(settings.tls_cert).c_str(),
		                   error.message().c_str());
	tls.use_private_key_file(settings.tls_key, ssl::context::pem, error);
	if (error)
		return cli::format("cannot read the key %s: %s", cli::quote(settings.tls_key).c_str(),
		                   error.message().c_str());
	return {};
}

// The server's loop and what it waits on besides connections: the signals
// that drain it and the hourly sweep of expired rooms.
class server {
public:
	server(const server_settings &settings, rooms &held, const char *program)
	    : all_{.io = io_, .held = held, .settings = settings, .program = program}, acceptor_(io_),
	      signals_(io_, SIGTERM, SIGINT), deadline_(io_), sweep_(io_), silent_(io_), forget_(io_)
	{
	}

	// Reads the page and the certificate and binds the address; returns
	// the exit status of a failure, or 0.
	int prepare(const char *program)
	{
		const server_settings &settings = all_.settings;
		std::string error = read_site(settings.site, settings.public_url, all_.site);
		if (error.empty() && !settings.tls_cert.empty())
			error = load_tls(settings, all_.tls.emplace(ssl::context::tls_server));
		if (!error.empty()) {
			cli::complain(program, "%s", error.c_str());
			return 1;
		}
		beast::error_code failed;
		const net::ip::address address = net::ip::make_address(settings.address, failed);
		if (failed) {
			cli::complain(program, "invalid address %s", cli::quote(settings.address).c_str());
			return 2;
		}
		const tcp::endpoint wanted(address, settings.port);
		if (acceptor_.open(wanted.protocol(), failed); !failed)
			if (acceptor_.set_option(net::socket_base::reuse_address(true), failed); !failed)
				if (acceptor_.bind(wanted, failed); !failed)
					acceptor_.listen(net::socket_base::max_listen_connections, failed);
		if (failed) {
			cli::complain(program, "cannot listen on %s:%u: %s", address_text(wanted).c_str(),
			              static_cast<unsigned>(settings.port), failed.message().c_str());
			return 1;
		}
		return 0;
	}

	void run(const char *program, std::size_t files)
	{
		program_ = program;
		signals_.async_wait([this](beast::error_code failed, int) {
			if (!failed)
				drain();
		});
		sweep({});
		close_silent({});
		forget_clients({});
		hear_other_servers();
		const auto door = std::make_shared<doorway>(all_, acceptor_);
		all_.slot_freed = [weak = std::weak_ptr<doorway>(door)] {
			if (const auto open = weak.lock())
				open->slot_freed();
		};
		door->accept();
		const tcp::endpoint bound = acceptor_.local_endpoint();
		std::fprintf(stderr, "%s: listening on %s://%s:%u/\n", program, all_.tls ? "https" : "http",
		             address_text(bound).c_str(), static_cast<unsigned>(bound.port()));
		// What the server will take, which the limit on open files may
		// have lowered, is said once, after the ready line that tests
		// and service scripts wait for.
		const limits &limit = all_.settings.limit;
		std::fprintf(stderr, "%s: at most %zu connections, %zu from one address (open files: %s)\n", program,
		             limit.connections, limit.connections_per_address,
		             files == SIZE_MAX ? "unlimited" : std::to_string(files).c_str());
		std::fflush(stderr);
		run_loop(program);
		all_.last_gone = nullptr;
		all_.slot_freed = nullptr;
	}

private:
	// Runs the loop until it ends.  An exception from a connection's
	// handler ends that connection alone: the handler, and with it what
	// held the connection, is destroyed as the exception leaves it, and
	// the loop goes on.  A store that fails still ends the server, for
	// its service manager to start it again.
	void run_loop(const char *program)
	{
		for (;;) {
			try {
				io_.run();
				return;
			} catch (const store_error &) {
				throw;
			} catch (const std::exception &error) {
				cli::complain(program, "a connection failed, and was closed: %s", error.what());
			}
		}
	}

	// The listener stops, every connection is closed as soon as what it is
	// doing is done, and the loop ends when the last has gone, or after ten
	// seconds.  A TLS handshake under way is no connection yet, and is
	// dropped with the loop.
	void drain()
	{
		all_.draining = true;
		beast::error_code ignored;
		acceptor_.close(ignored);
		sweep_.cancel();
		silent_.cancel();
		forget_.cancel();
		if (changes_)
			changes_->cancel();
		all_.last_gone = [this] { io_.stop(); };
		deadline_.expires_after(std::chrono::seconds(10));
		deadline_.async_wait([this](beast::error_code late) {
			if (!late)
				io_.stop();
		});
		const auto closers = all_.closers;
		for (const auto &[token, close] : closers)
			close();
		if (all_.connections == 0)
			io_.stop();
	}

	// A store shared with other servers says when they add lines; the
	// rooms held here then read them and tell their pages.  The descriptor
	// is the store's own connection, watched through a duplicate that the
	// loop may close.
	void hear_other_servers()
	{
		const int descriptor = all_.held.changes_descriptor();
		if (descriptor < 0)
			return;
		if (!changes_) {
			const int watched = ::dup(descriptor);
			if (watched < 0)
				throw store_error(std::string("cannot watch the store: ") + std::strerror(errno));
			changes_.emplace(io_, watched);
		}
		changes_->async_wait(net::posix::descriptor_base::wait_read, [this](beast::error_code failed) {
			if (failed && failed != net::error::operation_aborted)
				cli::complain(all_.program, "cannot watch the store for other servers' lines: %s",
				              failed.message().c_str());
			if (failed || all_.draining)
				return;
			try {
				all_.held.take_changes();
			} catch (const store_error &error) {
				// A busy store is read again when the next news comes, or
				// when a room is next asked for; a damaged room is said;
				// a lost store stops the server.
				if (error.why() == store_error::kind::failed)
					throw;
				if (error.why() == store_error::kind::damaged)
					cli::complain(all_.program, "%s", error.what());
			}
			hear_other_servers();
		});
	}

	// A room whose deadline has passed posts its silent lines within a few
	// seconds; the pages show the deadline to the minute.  First the rooms
	// listened to here catch up with the lines of other servers whose
	// notices never came, so that such a room's pages wait for no other
	// line than the next, and no silent line is posted for a player whose
	// reveal is stored already.
	void close_silent(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		try {
			all_.held.catch_up_listened();
		} catch (const store_error &error) {
			if (error.why() != store_error::kind::damaged)
				throw;
			cli::complain(program_, "%s", error.what());
		}
		all_.held.close_silent();
		silent_.expires_after(std::chrono::seconds(5));
		silent_.async_wait([this](beast::error_code late) { close_silent(late); });
	}

	// Rooms past their time are forgotten at the start and every hour, a
	// batch at a time with the loop's other work between.  A busy or full
	// store is said once on standard error, and tried again at the next
	// sweep: a full disk's rooms are then forgotten once it has room for
	// the deletion.
	void sweep(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		auto next = std::chrono::steady_clock::duration(std::chrono::hours(1));
		try {
			if (all_.held.expire() > 0)
				next = std::chrono::milliseconds(1);
		} catch (const store_error &error) {
			if (error.why() == store_error::kind::failed)
				throw;
			std::fprintf(stderr, "%s: cannot forget expired rooms now: %s\n", program_, error.what());
			std::fflush(stderr);
		}
		sweep_.expires_after(next);
		sweep_.async_wait([this](beast::error_code late) { sweep(late); });
	}

	// Addresses with no connection whose requests are refilled are
	// forgotten every ten seconds, so that the map of them stays small.
	void forget_clients(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		std::erase_if(all_.clients, [](auto &known) {
			return known.second.connections == 0 && known.second.requests.full();
		});
		forget_.expires_after(std::chrono::seconds(10));
		forget_.async_wait([this](beast::error_code late) { forget_clients(late); });
	}

	// What the connections share outlives the loop, so that a connection
	// still open when the loop is stopped (after ten seconds of draining)
	// is destroyed with the loop while what it refers to is still there.
	shared all_;
	net::io_context io_{1};
	tcp::acceptor acceptor_;
	net::signal_set signals_;
	net::steady_timer deadline_;
	net::steady_timer sweep_;
	net::steady_timer silent_;
	net::steady_timer forget_;
	std::optional<net::posix::stream_descriptor> changes_;
	const char *program_ = "";
};

} // namespace

} // namespace network

namespace {

// The connections to keep open: those asked for (or the default) as far as
// the limit on open files allows, once raised; sets `files` to that limit.
std::size_t connections_allowed(std::size_t asked, std::size_t &files)
{
	// Each connection is a descriptor: the soft limit is raised as far as
	// the hard one allows, which a service manager sets.
	rlimit limit{};
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
		files = 0;
		return asked == 0 ? default_connections : asked;
	}
	if (limit.rlim_cur < limit.rlim_max) {
		rlimit raised = limit;
		raised.rlim_cur = limit.rlim_max;
		if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
			limit = raised;
	}
	files = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
	const std::size_t fit = files > reserved_descriptors ? files - reserved_descriptors : 1;
	return std::min(asked == 0 ? default_connections : asked, fit);
}

} // namespace

int serve(const server_settings &settings, rooms &held, const char *program)
{
	server_settings adjusted = settings;
	std::size_t files = 0;
	adjusted.limit.connections = connections_allowed(settings.limit.connections, files);
	network::server running(adjusted, held, program);
	if (const int status = running.prepare(program); status != 0)
		return status;
	running.run(program, files);
	return 0;
}

} // namespace room
