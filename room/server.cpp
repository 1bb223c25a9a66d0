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
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <span>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace room {

namespace network {

namespace {

std::string address_text(const tcp::endpoint &at)
{
	const std::string address = at.address().to_string();
	return at.address().is_v6() ? "[" + address + "]" : address;
}

// Takes connections until the server drains, on the first loop, and
// hands them to the loops in turn.  At the limit on connections, or on
// open files, it stops taking them: the kernel holds those that come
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
		// The listener says it waits before it counts the connections: one
		// that closes meanwhile, on another loop, then sees it waiting and
		// calls it back, where a count taken first would miss the close.
		waiting_ = true;
		wants_idle_ = false;
		if (all_.draining) {
			waiting_ = false;
			return;
		}
		std::size_t open = 0;
		{
			const std::lock_guard<std::mutex> held(all_.together.lock);
			open = all_.together.connections;
		}
		if (open >= all_.settings.limit.connections) {
			// The connection that has waited longest for a request goes,
			// and its slot, once freed, takes the next newcomer: the
			// listener waits from before it goes, since it may close on
			// another loop at once.
			// When no connection waits for a request yet (one just
			// accepted may not have started on its loop), the first to
			// wait is let go.
			wants_idle_ = true;
			if (all_.together.let_oldest_waiting_go())
				wants_idle_ = false;
			wait(std::nullopt, open);
			return;
		}
		waiting_ = false;
		shared &next = all_.loops.empty() ? all_ : *all_.loops[turn_++ % all_.loops.size()];
		acceptor_.async_accept(next.io, [self = shared_from_this(), &next](beast::error_code error,
		                                                                   tcp::socket socket) {
			if (error == net::error::operation_aborted)
				return;
			if (error == net::error::no_descriptors || error.value() == ENFILE ||
			    error == net::error::no_buffer_space || error == net::error::no_memory) {
				self->wait(error, 0);
				return;
			}
			if (error && error != net::error::connection_aborted)
				self->say(cli::format("cannot accept a connection: %s", error.message().c_str()));
			if (!error)
				self->take(std::move(socket), next);
			self->accept();
		});
	}

	// A connection waits for a request; from any loop.
	void connection_waits()
	{
		if (wants_idle_)
			slot_freed();
	}

	// Takes connections again, if it stopped at a limit; from any loop.
	void slot_freed()
	{
		if (!waiting_)
			return;
		all_.post([self = shared_from_this()] {
			if (!self->waiting_)
				return;
			self->pause_.cancel();
			self->accept();
		});
	}

private:
	// Stops taking connections until one closes, or after a tenth of a
	// second when the system ran short of something else.
	void wait(std::optional<beast::error_code> error, std::size_t open)
	{
		waiting_ = true;
		if (error)
			say(cli::format("not accepting for now: %s", error->message().c_str()));
		else
			say(cli::format("not accepting for now: %zu connections are open, the most allowed", open));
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

	// The connection is served on the loop it was accepted for.
	void take(tcp::socket socket, shared &next)
	{
		beast::error_code failed;
		const tcp::endpoint peer = socket.remote_endpoint(failed);
		if (failed || all_.draining)
			return; // closed as the socket goes
		{
			const std::lock_guard<std::mutex> held(all_.together.lock);
			const auto found = all_.together.clients.find(peer.address());
			if (found != all_.together.clients.end() &&
			    found->second.connections >= all_.settings.limit.connections_per_address)
				return;
		}
		// Lines are small and each should reach its page at once, not
		// wait to be joined with the next.
		socket.set_option(tcp::no_delay(true), failed);
		auto place = std::make_unique<slot>(all_, peer);
		if (&next == &all_) {
			serve(std::move(socket), next, std::move(place));
			return;
		}
		next.post([socket = std::move(socket), &next, place = std::move(place)]() mutable {
			serve(std::move(socket), next, std::move(place));
		});
	}

	static void serve(tcp::socket socket, shared &all, held_slot place)
	{
		if (all.tls != nullptr)
			serve_tls(std::move(socket), all, std::move(place));
		else
			serve_plain(std::move(socket), all, std::move(place));
	}

	shared &all_;
	tcp::acceptor &acceptor_;
	net::steady_timer pause_;
	std::atomic<bool> waiting_ = false;    // stopped at a limit
	std::atomic<bool> wants_idle_ = false; // at the limit on connections, with none waiting for a request
	std::size_t turn_ = 0;
	std::optional<std::chrono::steady_clock::time_point> said_;
};

// Enters a connection among those open and its address's.
client &enter(common &together, const limits &limit, const net::ip::address &address)
{
	const std::lock_guard<std::mutex> held(together.lock);
	client &entered =
	        together.clients
	                .try_emplace(address,
	                             client{0, budget(limit.address_requests_per_second, limit.address_request_burst)})
	                .first->second;
	++together.connections;
	++entered.connections;
	return entered;
}

} // namespace

slot::slot(shared &all, const tcp::endpoint &peer)
    : together_(all.together), peer_(peer), client_(enter(all.together, all.settings.limit, peer.address()))
{
}

slot::~slot()
{
	// An address whose budget is full again is forgotten, so that the map
	// holds only the addresses with connections or recent requests; the
	// others are swept by the server now and then.
	std::size_t left = 0;
	{
		const std::lock_guard<std::mutex> held(together_.lock);
		if (--client_.connections == 0 && client_.requests.full())
			together_.clients.erase(peer_.address());
		left = --together_.connections;
	}
	if (together_.slot_freed)
		together_.slot_freed();
	if (left == 0 && together_.draining && together_.last_gone)
		together_.last_gone();
}

bool slot::spend()
{
	const std::lock_guard<std::mutex> held(together_.lock);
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

// One event loop's timers and what it watches besides connections: the
// hourly sweep of expired rooms, the rooms' deadlines, and a shared
// store's news of other servers' lines.
struct loop_timers {
	explicit loop_timers(net::io_context &io) : sweep(io), silent(io), forget(io) {}
	net::steady_timer sweep;
	net::steady_timer silent;
	net::steady_timer forget;
	std::optional<net::posix::stream_descriptor> changes;
};

// The server's event loops, one thread each (the first is the calling
// thread's), and what the first also waits on: the listener and the
// signals that drain the server.  Each loop holds the rooms room_loop()
// gives it; a connection is served on the loop it was handed to.
class server {
public:
	server(const server_settings &settings, std::span<rooms *const> held, const char *program)
	    : settings_(settings), program_(program)
	{
		for (std::size_t index = 0; index < held.size(); ++index)
			ios_.push_back(std::make_unique<net::io_context>(1));
		for (std::size_t index = 0; index < held.size(); ++index) {
			loops_.push_back(std::make_unique<shared>(shared{.io = *ios_[index],
			                                                 .held = *held[index],
			                                                 .settings = settings_,
			                                                 .site = site_,
			                                                 .together = together_,
			                                                 .program = program}));
			timers_.push_back(std::make_unique<loop_timers>(*ios_[index]));
		}
		std::vector<shared *> every;
		for (const auto &each : loops_)
			every.push_back(each.get());
		if (every.size() > 1)
			for (const auto &each : loops_)
				each->loops = every;
		acceptor_.emplace(*ios_.front());
		signals_.emplace(*ios_.front(), SIGTERM, SIGINT);
		deadline_.emplace(*ios_.front());
	}

	server(const server &) = delete;
	server &operator=(const server &) = delete;
	server(server &&) = delete;
	server &operator=(server &&) = delete;

	~server()
	{
		together_.finished = true;
		together_.slot_freed = nullptr;
		together_.connection_waits = nullptr;
		together_.last_gone = nullptr;
		// Work one loop handed another, and which holds a connection of
		// the first, is done or dropped while every loop is still there,
		// so that no connection outlives its loop.
		for (bool ran = true; ran;) {
			ran = false;
			for (const auto &io : ios_) {
				io->restart();
				// What fails now has no connection to close and no
				// server to stop: it is dropped.
				try {
					ran = io->poll() > 0 || ran;
				} catch (...) {
					ran = true;
				}
			}
		}
		door_.reset();
		acceptor_.reset();
		signals_.reset();
		deadline_.reset();
		timers_.clear();
		ios_.clear();
	}

	// Reads the page and the certificate and binds the address; returns
	// the exit status of a failure, or 0.
	int prepare(const char *program)
	{
		std::string error = read_site(settings_.site, settings_.public_url, site_);
		if (error.empty() && !settings_.tls_cert.empty())
			error = load_tls(settings_, tls_.emplace(ssl::context::tls_server));
		if (!error.empty()) {
			cli::complain(program, "%s", error.c_str());
			return 1;
		}
		if (tls_)
			for (const auto &each : loops_)
				each->tls = &*tls_;
		beast::error_code failed;
		const net::ip::address address = net::ip::make_address(settings_.address, failed);
		if (failed) {
			cli::complain(program, "invalid address %s", cli::quote(settings_.address).c_str());
			return 2;
		}
		const tcp::endpoint wanted(address, settings_.port);
		using reuse_port = net::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
		if (acceptor_->open(wanted.protocol(), failed); !failed)
			if (acceptor_->set_option(net::socket_base::reuse_address(true), failed); !failed)
				if (acceptor_->set_option(reuse_port(settings_.reuse_port), failed); !failed)
					if (acceptor_->bind(wanted, failed); !failed)
						acceptor_->listen(net::socket_base::max_listen_connections, failed);
		if (failed) {
			cli::complain(program, "cannot listen on %s:%u: %s", address_text(wanted).c_str(),
			              static_cast<unsigned>(settings_.port), failed.message().c_str());
			return 1;
		}
		return 0;
	}

	void run(std::size_t files)
	{
		shared &first = *loops_.front();
		signals_->async_wait([this](beast::error_code failed, int) {
			if (!failed)
				drain();
		});
		for (std::size_t index = 0; index < loops_.size(); ++index) {
			sweep(index, {});
			close_silent(index, {});
			hear_other_servers(index);
		}
		forget_clients({});
		door_ = std::make_shared<doorway>(first, *acceptor_);
		together_.slot_freed = [door = door_.get()] { door->slot_freed(); };
		together_.connection_waits = [door = door_.get()] { door->connection_waits(); };
		const std::shared_ptr<doorway> door = door_;
		together_.last_gone = [this] { stop_all(); };
		door->accept();
		const tcp::endpoint bound = acceptor_->local_endpoint();
		std::fprintf(stderr, "%s: listening on %s://%s:%u/\n", program_, tls_ ? "https" : "http",
		             address_text(bound).c_str(), static_cast<unsigned>(bound.port()));
		// What the server will take, which the limit on open files may
		// have lowered, is said once, after the ready line that tests
		// and service scripts wait for.  A player holds two connections:
		// the page's requests and its room's WebSocket.
		const limits &limit = settings_.limit;
		std::fprintf(stderr,
		             "%s: at most %zu connections, %zu from one address (open files: %s), about %zu players; "
		             "rooms on %zu event loop%s\n",
		             program_, limit.connections, limit.connections_per_address,
		             files == SIZE_MAX ? "unlimited" : std::to_string(files).c_str(), limit.connections / 2,
		             loops_.size(), loops_.size() == 1 ? "" : "s");
		std::fflush(stderr);
		std::vector<std::thread> threads;
		for (std::size_t index = 1; index < loops_.size(); ++index)
			threads.emplace_back([this, index] { run_loop(index); });
		run_loop(0);
		stop_all();
		for (std::thread &thread : threads)
			thread.join();
		if (failure_)
			std::rethrow_exception(failure_);
	}

private:
	// Runs a loop until it ends.  An exception from a connection's
	// handler ends that connection alone: the handler, and with it what
	// held the connection, is destroyed as the exception leaves it, and
	// the loop goes on.  A store that fails still ends the server, every
	// loop, for its service manager to start it again.
	void run_loop(std::size_t index)
	{
		for (;;) {
			try {
				ios_[index]->run();
				return;
			} catch (const store_error &) {
				{
					const std::lock_guard<std::mutex> held(failure_lock_);
					if (!failure_)
						failure_ = std::current_exception();
				}
				stop_all();
				return;
			} catch (const std::exception &error) {
				cli::complain(program_, "a connection failed, and was closed: %s", error.what());
			}
		}
	}

	// From any thread.
	void stop_all()
	{
		for (const auto &io : ios_)
			io->stop();
	}

	// The listener stops, every connection is closed as soon as what it is
	// doing is done, and the loops end when the last has gone, or after
	// ten seconds.  A TLS handshake under way is no connection yet, and is
	// dropped with the loop.
	void drain()
	{
		together_.draining = true;
		beast::error_code ignored;
		acceptor_->close(ignored);
		deadline_->expires_after(std::chrono::seconds(10));
		deadline_->async_wait([this](beast::error_code late) {
			if (!late)
				stop_all();
		});
		for (std::size_t index = 0; index < loops_.size(); ++index) {
			if (index == 0)
				drain_loop(0);
			else
				loops_[index]->post([this, index] { drain_loop(index); });
		}
		const std::lock_guard<std::mutex> held(together_.lock);
		if (together_.connections == 0)
			stop_all();
	}

	// One loop's part of the drain, on that loop.
	void drain_loop(std::size_t index)
	{
		shared &all = *loops_[index];
		loop_timers &timers = *timers_[index];
		all.draining = true;
		timers.sweep.cancel();
		timers.silent.cancel();
		timers.forget.cancel();
		if (timers.changes)
			timers.changes->cancel();
		const auto closers = all.closers;
		for (const auto &[token, close] : closers)
			close();
	}

	// A store shared with other servers says when they add lines; the
	// rooms held here then read them and tell their pages.  The descriptor
	// is the store's own connection, watched through a duplicate that the
	// loop may close.
	void hear_other_servers(std::size_t index)
	{
		shared &all = *loops_[index];
		loop_timers &timers = *timers_[index];
		const int descriptor = all.held.changes_descriptor();
		if (descriptor < 0)
			return;
		if (!timers.changes) {
			const int watched = ::dup(descriptor);
			if (watched < 0)
				throw store_error(std::string("cannot watch the store: ") + std::strerror(errno));
			timers.changes.emplace(all.io, watched);
		}
		timers.changes->async_wait(net::posix::descriptor_base::wait_read, [this,
		                                                                    index](beast::error_code failed) {
			shared &here = *loops_[index];
			if (failed && failed != net::error::operation_aborted)
				cli::complain(here.program, "cannot watch the store for other servers' lines: %s",
				              failed.message().c_str());
			if (failed || here.draining)
				return;
			try {
				here.held.take_changes();
			} catch (const store_error &error) {
				// A busy store is read again when the next news comes, or
				// when a room is next asked for; a damaged room is said;
				// a lost store stops the server.
				if (error.why() == store_error::kind::failed)
					throw;
				if (error.why() == store_error::kind::damaged)
					cli::complain(here.program, "%s", error.what());
			}
			hear_other_servers(index);
		});
	}

	// A room whose deadline has passed posts its silent lines within a few
	// seconds; the pages show the deadline to the minute.  First the rooms
	// listened to here catch up with the lines of other servers whose
	// notices never came, so that such a room's pages wait for no other
	// line than the next, and no silent line is posted for a player whose
	// reveal is stored already.
	void close_silent(std::size_t index, beast::error_code failed)
	{
		shared &all = *loops_[index];
		if (failed || all.draining)
			return;
		try {
			all.held.catch_up_listened();
		} catch (const store_error &error) {
			if (error.why() != store_error::kind::damaged)
				throw;
			cli::complain(program_, "%s", error.what());
		}
		all.held.close_silent();
		timers_[index]->silent.expires_after(std::chrono::seconds(5));
		timers_[index]->silent.async_wait([this, index](beast::error_code late) { close_silent(index, late); });
	}

	// Rooms past their time are forgotten at the start and every hour, a
	// batch at a time with the loop's other work between, by every loop
	// for the rooms it holds.  A busy or full store is said once on
	// standard error, and tried again at the next sweep: a full disk's
	// rooms are then forgotten once it has room for the deletion.
	void sweep(std::size_t index, beast::error_code failed)
	{
		shared &all = *loops_[index];
		if (failed || all.draining)
			return;
		auto next = std::chrono::steady_clock::duration(std::chrono::hours(1));
		try {
			if (all.held.expire() > 0)
				next = std::chrono::milliseconds(1);
		} catch (const store_error &error) {
			if (error.why() == store_error::kind::failed)
				throw;
			std::fprintf(stderr, "%s: cannot forget expired rooms now: %s\n", program_, error.what());
			std::fflush(stderr);
		}
		timers_[index]->sweep.expires_after(next);
		timers_[index]->sweep.async_wait([this, index](beast::error_code late) { sweep(index, late); });
	}

	// Addresses with no connection whose requests are refilled are
	// forgotten every ten seconds, so that the map of them stays small;
	// by the first loop.
	void forget_clients(beast::error_code failed)
	{
		if (failed || loops_.front()->draining)
			return;
		{
			const std::lock_guard<std::mutex> held(together_.lock);
			std::erase_if(together_.clients, [](auto &known) {
				return known.second.connections == 0 && known.second.requests.full();
			});
		}
		timers_.front()->forget.expires_after(std::chrono::seconds(10));
		timers_.front()->forget.async_wait([this](beast::error_code late) { forget_clients(late); });
	}

	// What the connections share outlives the loops, so that a connection
	// still open when the loops are stopped (after ten seconds of
	// draining) is destroyed with its loop while what it refers to is
	// still there.
	const server_settings &settings_;
	const char *program_;
	served_site site_;
	std::optional<ssl::context> tls_;
	common together_;
	std::vector<std::unique_ptr<shared>> loops_;
	std::vector<std::unique_ptr<net::io_context>> ios_;
	std::vector<std::unique_ptr<loop_timers>> timers_;
	std::optional<tcp::acceptor> acceptor_;
	std::shared_ptr<doorway> door_;
	std::optional<net::signal_set> signals_;
	std::optional<net::steady_timer> deadline_;
	std::mutex failure_lock_;
	std::exception_ptr failure_;
};

} // namespace

} // namespace network

namespace {

// The descriptors open now, or nothing where /proc cannot say.
std::optional<std::size_t> open_descriptors()
{
	DIR *folder = ::opendir("/proc/self/fd");
	if (folder == nullptr)
		return std::nullopt;
	std::size_t count = 0;
	while (::readdir(folder) != nullptr)
		++count;
	::closedir(folder);
	// ".", ".." and the folder's own descriptor are no more.
	return count >= 3 ? count - 3 : 0;
}

// The connections to keep open: those asked for (or as many as the limit
// on open files allows, up to default_connections) as far as the limit on
// open files allows, once raised, less the descriptors open now (the
// stores, the loops, the listener) and some to spare; sets `files` to that
// limit.
std::size_t connections_allowed(std::size_t asked, std::size_t loops, std::size_t &files)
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
	const std::optional<std::size_t> open = open_descriptors();
	const std::size_t kept = open ? *open + spare_descriptors : reserved_descriptors + descriptors_per_loop * loops;
	const std::size_t fit = files > kept ? files - kept : 1;
	return std::min(asked == 0 ? default_connections : asked, fit);
}

} // namespace

std::size_t processors()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
		return static_cast<std::size_t>(CPU_COUNT(&set));
	const unsigned counted = std::thread::hardware_concurrency();
	return counted == 0 ? 1 : counted;
}

int serve(const server_settings &settings, std::span<rooms *const> held, const char *program)
{
	// The server reads its settings from here: the limit on connections is
	// set once its loops and its listener are open, and counted.
	server_settings adjusted = settings;
	network::server running(adjusted, held, program);
	if (const int status = running.prepare(program); status != 0)
		return status;
	std::size_t files = 0;
	adjusted.limit.connections = connections_allowed(settings.limit.connections, held.size(), files);
	running.run(files);
	return 0;
}

} // namespace room
