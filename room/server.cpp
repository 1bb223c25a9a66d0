#include "connection.hpp"

#include <cli/cli.hpp>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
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

// Takes connections until the server drains.
class doorway : public std::enable_shared_from_this<doorway> {
public:
	doorway(shared &all, tcp::acceptor &acceptor) : all_(all), acceptor_(acceptor) {}

	void accept()
	{
		acceptor_.async_accept([self = shared_from_this()](beast::error_code error, tcp::socket socket) {
			if (error == net::error::operation_aborted)
				return;
			if (!error)
				self->take(std::move(socket));
			self->accept();
		});
	}

private:
	void take(tcp::socket socket)
	{
		if (all_.connections >= all_.settings.limit.connections || all_.draining)
			return; // closed as the socket goes
		// Lines are small and each should reach its page at once, not
		// wait to be joined with the next.
		beast::error_code ignored;
		socket.set_option(tcp::no_delay(true), ignored);
		if (all_.tls)
			serve_tls(std::move(socket), all_);
		else
			serve_plain(std::move(socket), all_);
	}

	shared &all_;
	tcp::acceptor &acceptor_;
};

std::string address_text(const tcp::endpoint &at)
{
	const std::string address = at.address().to_string();
	return at.address().is_v6() ? "[" + address + "]" : address;
}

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
	server(const server_settings &settings, rooms &held)
	    : all_{io_, held, settings, {}, {}, 0, false, {}, 1, {}}, acceptor_(io_), signals_(io_, SIGTERM, SIGINT),
	      deadline_(io_), sweep_(io_), silent_(io_)
	{
	}

	// Reads the page and the certificate and binds the address; returns
	// the exit status of a failure, or 0.
	int prepare(const char *program)
	{
		const server_settings &settings = all_.settings;
		std::string error = read_site(settings.site, all_.site);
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

	void run(const char *program)
	{
		signals_.async_wait([this](beast::error_code failed, int) {
			if (!failed)
				drain();
		});
		sweep({});
		close_silent({});
		hear_other_servers();
		std::make_shared<doorway>(all_, acceptor_)->accept();
		const tcp::endpoint bound = acceptor_.local_endpoint();
		std::fprintf(stderr, "%s: listening on %s://%s:%u/\n", program, all_.tls ? "https" : "http",
		             address_text(bound).c_str(), static_cast<unsigned>(bound.port()));
		std::fflush(stderr);
		io_.run();
		all_.last_gone = nullptr;
	}

private:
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
			if (failed || all_.draining)
				return;
			all_.held.take_changes();
			hear_other_servers();
		});
	}

	// A room whose deadline has passed posts its silent lines within a few
	// seconds; the pages show the deadline to the minute.
	void close_silent(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		all_.held.close_silent();
		silent_.expires_after(std::chrono::seconds(5));
		silent_.async_wait([this](beast::error_code late) { close_silent(late); });
	}

	// Rooms past their time are forgotten at the start and every hour.
	void sweep(beast::error_code failed)
	{
		if (failed || all_.draining)
			return;
		all_.held.expire();
		sweep_.expires_after(std::chrono::hours(1));
		sweep_.async_wait([this](beast::error_code late) { sweep(late); });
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
	std::optional<net::posix::stream_descriptor> changes_;
};

} // namespace

} // namespace network

int serve(const server_settings &settings, rooms &held, const char *program)
{
	// Each connection is a descriptor: the soft limit is raised as far as
	// the hard one allows, which a service manager sets.
	rlimit files{};
	if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
		files.rlim_cur = files.rlim_max;
		setrlimit(RLIMIT_NOFILE, &files);
	}
	network::server running(settings, held);
	if (const int status = running.prepare(program); status != 0)
		return status;
	running.run(program);
	return 0;
}

} // namespace room
