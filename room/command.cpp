/*
 * Turns the command line into server settings, finds a place for the store, and then runs the
 * server. run_command calls parse_options, which reads each option into an options value and stops
 * at the first error; only a serve action goes on to serve_rooms. serve_rooms opens one store
 * connection per event loop, builds a rooms object over each one, ties them together through a
 * shared rooms_common, and hands them to serve. Store, allocation and cryptography failures end
 * with exit status 1. Command-line errors go through cli::usage_error, and so does the
 * --reuse-port check, which returns 2 itself.
 */
#include "command.hpp"

#include "rooms.hpp"
#include "server.hpp"
#include "store.hpp"

#include <cli/cli.hpp>
#include <crypto/crypto.hpp>
#include <i18n/i18n.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <getopt.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace room {

namespace {

// The name put before every complaint and passed to serve, usage_error and write_out.
constexpr const char *program = "ladder-room";

// N_ only marks these strings for translation; each use wraps them in _() so they are translated
// when printed.
constexpr const char *usage = N_("usage: ladder-room [OPTION]...\n");

constexpr const char *help_text = N_("Serve the page and rooms where a group draws one ladder together: each\n"
                                     "player commits a secret word from their own phone, every page reveals once\n"
                                     "all have committed, and every page checks every line.  The server relays\n"
                                     "and stores the lines; it never sees a word before its player reveals it.\n"
                                     "\n"
                                     "      --listen=ADDR:PORT  listen there (default 127.0.0.1:8080; port 0 picks\n"
                                     "                            a free one)\n"
                                     "      --site=DIR          serve the page from DIR (default: the installed page)\n"
                                     "      --store=FILE        keep the rooms in the SQLite database FILE (default\n"
                                     "                            $XDG_STATE_HOME/ladder/rooms.sqlite), or in\n"
                                     "                            PostgreSQL, shared with other servers, given a\n"
                                     "                            connection string (postgresql://...)\n"
                                     "      --tls-cert=FILE     serve HTTPS with this PEM certificate chain\n"
                                     "      --tls-key=FILE        and this PEM private key\n"
                                     "      --loops=N           serve on N event loops, a thread each, the rooms\n"
                                     "                            shared out among them by id (default: one a\n"
                                     "                            processor it may run on)\n"
                                     "      --reuse-port        share the port with other servers on this\n"
                                     "                            machine and one PostgreSQL store\n"
                                     "      --max-connections=N keep at most N connections open (default: as many\n"
                                     "                            as the limit on open files allows, less those\n"
                                     "                            kept back, up to 100000; a player holds two)\n"
                                     "      --max-per-address=N keep at most N connections from one address\n"
                                     "                            (default 256)\n"
                                     "      --max-listeners=N   let at most N pages listen to one room (default 256)\n"
                                     "      --rate=N            answer at most N requests a second on a connection,\n"
                                     "                            after a burst of 3N (default 20)\n"
                                     "      --address-rate=N    answer at most N requests a second from one address,\n"
                                     "                            after a burst of 3N (default 200)\n"
                                     "      --idle-timeout=S    close a connection that takes S seconds over its TLS\n"
                                     "                            handshake or a request, or is idle S seconds\n"
                                     "                            between requests (default 30)\n"
                                     "      --socket-timeout=S  ping a page's WebSocket silent for S/2 seconds, and\n"
                                     "                            close it if still silent after S (default 60)\n"
                                     "      --room-rate=N       let one address (an IPv6 /64) open at most N rooms\n"
                                     "                            a minute, after a burst of 2N (default 10)\n"
                                     "      --max-rooms=N       keep at most N rooms in the store (default 100000);\n"
                                     "                            more are refused until older ones expire\n"
                                     "      --store-timeout=MS  wait at most MS milliseconds for a locked or slow\n"
                                     "                            store, then answer 503 (default 1000)\n"
                                     "      --public-url=URL    the address pages reach the server at, such as\n"
                                     "                            https://ladder.example.org: the only one whose\n"
                                     "                            room links are drawn as QR codes (default: the\n"
                                     "                            host each request names)\n"
                                     "\n"
                                     "  -h, --help              display this help and exit\n"
                                     "  -V, --version           output version information and exit\n"
                                     "\n"
                                     "When ready it writes \"ladder-room: listening on URL\" to standard error,\n"
                                     "then a line with the connections it keeps open and its event loops.\n"
                                     "SIGTERM or SIGINT stops it after the requests under way: exit status 0.\n"
                                     "Exit status: 1 if it cannot serve, 2 if the command line is wrong.\n");

// What the command line asks for. If -h and -V both appear, the last one wins.
enum class action { serve, help, version };

// An empty store_path means no --store was given; serve_rooms then fills it in from default_store.
struct options {
	action what = action::serve;
	server_settings settings;
	std::string store_path;
};

// An empty error means the parse succeeded. Any other value is the message that usage_error shows.
struct parsed_options {
	options opts;
	std::string error;
};

// Long-only option codes start at 256, so none of them can collide with a short option character
// such as 'h' or 'V'.
enum : int {
	listen_option = 256,
	site_option,
	store_option,
	cert_option,
	key_option,
	connections_option,
	per_address_option,
	listeners_option,
	rate_option,
	address_rate_option,
	idle_option,
	socket_option,
	room_rate_option,
	max_rooms_option,
	store_timeout_option,
	public_url_option,
	loops_option,
	reuse_port_option,
};

// getopt_long needs the table to end in an all-null entry. Entries with nullptr flags return their
// code (val) from the reader.
constexpr std::array<option, 22> long_options = {{
        {"loops", required_argument, nullptr, loops_option},
        {"reuse-port", no_argument, nullptr, reuse_port_option},
        {"rate", required_argument, nullptr, rate_option},
        {"room-rate", required_argument, nullptr, room_rate_option},
        {"max-rooms", required_argument, nullptr, max_rooms_option},
        {"store-timeout", required_argument, nullptr, store_timeout_option},
        {"public-url", required_argument, nullptr, public_url_option},
        {"address-rate", required_argument, nullptr, address_rate_option},
        {"max-connections", required_argument, nullptr, connections_option},
        {"max-per-address", required_argument, nullptr, per_address_option},
        {"max-listeners", required_argument, nullptr, listeners_option},
        {"idle-timeout", required_argument, nullptr, idle_option},
        {"socket-timeout", required_argument, nullptr, socket_option},
        {"listen", required_argument, nullptr, listen_option},
        {"site", required_argument, nullptr, site_option},
        {"store", required_argument, nullptr, store_option},
        {"tls-cert", required_argument, nullptr, cert_option},
        {"tls-key", required_argument, nullptr, key_option},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
}};

// The options that set a count, a limit or the loops: the name, the
// largest value taken (the smallest is 1) and where it goes.
struct count_option {
	int code;
	const char *name;
	std::uint64_t most;
	// Stores the checked value, which is already between 1 and most, in the field or fields the
	// option controls.
	void (*set)(server_settings &, std::uint64_t);
};

// Each count option is handled by one entry here, so adding an option means adding an entry and a
// code in the enum. The two timeouts in seconds are capped at a day, 86'400.
constexpr std::array<count_option, 11> count_options = {{
        {loops_option, "--loops", 1024,
         [](server_settings &settings, std::uint64_t n) { settings.loops = static_cast<std::size_t>(n); }},
        {connections_option, "--max-connections", 1'000'000,
         [](server_settings &settings, std::uint64_t n) { settings.limit.connections = n; }},
        {per_address_option, "--max-per-address", 1'000'000,
         [](server_settings &settings, std::uint64_t n) { settings.limit.connections_per_address = n; }},
        {listeners_option, "--max-listeners", 1'000'000,
         [](server_settings &settings, std::uint64_t n) { settings.limit.listeners_per_room = n; }},
        {rate_option, "--rate", 1'000'000,
         [](server_settings &settings, std::uint64_t n) {
	         // A burst three times the rate; for example, --rate=20 allows 20 requests a second
	         // after a burst of 60.
	         limits &limit = settings.limit;
	         limit.requests_per_second = static_cast<double>(n);
	         limit.request_burst = 3.0 * static_cast<double>(n);
         }},
        {address_rate_option, "--address-rate", 1'000'000,
         [](server_settings &settings, std::uint64_t n) {
	         // Works like --rate but per address: --address-rate=200 gives 200 a second after a
	         // burst of 600.
	         limits &limit = settings.limit;
	         limit.address_requests_per_second = static_cast<double>(n);
	         limit.address_request_burst = 3.0 * static_cast<double>(n);
         }},
        {idle_option, "--idle-timeout", 86'400,
         [](server_settings &settings, std::uint64_t n) { settings.limit.idle_seconds = static_cast<int>(n); }},
        {socket_option, "--socket-timeout", 86'400,
         [](server_settings &settings, std::uint64_t n) { settings.limit.socket_seconds = static_cast<int>(n); }},
        {room_rate_option, "--room-rate", 1'000'000,
         [](server_settings &settings, std::uint64_t n) {
	         // The burst here is only twice the rate: --room-rate=10 allows 10 rooms a minute
	         // after a burst of 20.
	         limits &limit = settings.limit;
	         limit.rooms.rooms_per_minute = static_cast<double>(n);
	         limit.rooms.room_burst = 2.0 * static_cast<double>(n);
         }},
        {max_rooms_option, "--max-rooms", 1'000'000,
         [](server_settings &settings, std::uint64_t n) { settings.limit.rooms.max_rooms = n; }},
        {store_timeout_option, "--store-timeout", 1'000'000,
         [](server_settings &settings, std::uint64_t n) { settings.limit.store_timeout_ms = static_cast<int>(n); }},
}};

// Reads --public-url: an http or https address in printable ASCII, with
// no query or fragment, kept without a trailing slash.
bool read_public_url(std::string_view text, std::string &url)
{
	// Holds the scheme's length, 7 or 8, or 0 when the text starts with neither scheme. That
	// length is how far trailing slashes may be stripped.
	const std::size_t scheme = text.starts_with("http://") ? 7 : text.starts_with("https://") ? 8 : 0;
	// Checked on the whole text before any slashes are stripped. Spaces, control characters, DEL
	// and non-ASCII bytes all fail.
	const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
	while (text.size() > scheme && text.ends_with('/'))
		text.remove_suffix(1);
	if (scheme == 0 || !printable || text.size() == scheme || text.find_first_of("?#") != std::string_view::npos)
		return false;
	url = text;
	return true;
}

// Reads ADDR:PORT, with an IPv6 address in brackets.
bool read_listen(std::string_view text, server_settings &settings)
{
	// Takes the last colon, so the colons inside an IPv6 address stay in the address part. For
	// example, "[::1]:8080" splits into "[::1]" and "8080".
	const std::size_t colon = text.rfind(':');
	if (colon == std::string_view::npos)
		return false;
	std::string_view address = text.substr(0, colon);
	// Only a fully bracketed address loses its brackets, so "[::1]" becomes "::1". An empty "[]"
	// becomes empty and is refused below.
	if (address.starts_with('[') && address.ends_with(']'))
		address = address.substr(1, address.size() - 2);
	// Port 0 is accepted; the help text says it picks a free port.
	const std::optional<std::uint64_t> port = cli::parse_number(text.substr(colon + 1), 65535, cli::radix::decimal);
	// settings is changed only when both the address and the port are good.
	if (address.empty() || !port)
		return false;
	settings.address = address;
	settings.port = static_cast<std::uint16_t>(*port);
	return true;
}

// Whether the option is one of those that set a count.
bool is_count(int code)
{
	// A linear search over the eleven entries, run once for each option read.
	return std::any_of(count_options.begin(), count_options.end(),
	                   [code](const count_option &known) { return known.code == code; });
}

// Reads an option that sets a count; returns the empty string, or what is
// wrong with it.
std::string read_count(int code, const char *text, server_settings &settings)
{
	// Codes in the table are unique, so at most one entry matches. A code with no entry falls
	// through to success; parse_options calls this only after is_count.
	for (const count_option &known : count_options) {
		if (known.code != code)
			continue;
		const std::optional<std::uint64_t> count = cli::parse_number(text, known.most, cli::radix::decimal);
		// Zero is refused here. Whatever parse_number rejects gets the same message, giving the
		// range 1 to the entry's most.
		if (!count || *count == 0)
			return cli::format(_("invalid %s %s: give 1 to %llu"), known.name, cli::quote(text).c_str(),
			                   static_cast<unsigned long long>(known.most));
		known.set(settings, *count);
	}
	return {};
}

// Options are applied in order, so a repeated option keeps its last value. The first bad option or
// operand stops the parse. Help and version do not stop it, so a later error still wins over them.
parsed_options parse_options(int argc, char **argv)
{
	parsed_options result;
	options &opts = result.opts;
	// Returns result by value, carrying whatever was parsed so far along with the message.
	const auto fail = [&](std::string message) {
		result.error = std::move(message);
		return result;
	};
	// The leading ':' in the short option string makes getopt report a missing argument as ':'
	// rather than printing its own message. Like an unknown option, that lands in the default
	// case.
	cli::option_reader reader(argc, argv, ":hV", long_options.data());
	for (int code = 0; (code = reader.next()) != -1;) {
		// Count options are dispatched through the table before the switch, which handles only the
		// other options.
		if (is_count(code)) {
			if (std::string wrong = read_count(code, optarg, opts.settings); !wrong.empty())
				return fail(std::move(wrong));
			continue;
		}
		switch (code) {
		case listen_option:
			if (!read_listen(optarg, opts.settings))
				return fail(cli::format(_("invalid --listen %s: give ADDRESS:PORT"),
				                        cli::quote(optarg).c_str()));
			break;
		case reuse_port_option:
			opts.settings.reuse_port = true;
			break;
		case site_option:
			opts.settings.site = optarg;
			break;
		case store_option:
			opts.store_path = optarg;
			break;
		case cert_option:
			opts.settings.tls_cert = optarg;
			break;
		case key_option:
			opts.settings.tls_key = optarg;
			break;
		case public_url_option:
			if (!read_public_url(optarg, opts.settings.public_url))
				return fail(cli::format(
				        _("invalid --public-url %s: give http://HOST or https://HOST, and a "
				          "path if need be"),
				        cli::quote(optarg).c_str()));
			break;
		case 'h':
			opts.what = action::help;
			break;
		case 'V':
			opts.what = action::version;
			break;
		default:
			// Reached for unknown options and missing arguments. The reader's own message
			// describes the problem.
			return fail(reader.error());
		}
	}
	// Any operand left after the options is refused, because the command takes none.
	if (cli::option_reader::operands() < argc)
		return fail(cli::format(_("unexpected argument %s"),
		                        cli::quote(argv[cli::option_reader::operands()]).c_str()));
	// HTTPS needs both a certificate and a key. Giving only one is a command-line error, not a
	// fallback to plain HTTP.
	if (opts.settings.tls_cert.empty() != opts.settings.tls_key.empty())
		return fail(_("--tls-cert and --tls-key go together"));
	return result;
}

// The store's file when --store names none: under $XDG_STATE_HOME, or
// ~/.local/state, made if need be, for this user alone.
std::string default_store(std::string &error)
{
	std::string state;
	// A relative XDG_STATE_HOME or HOME is ignored, so the store never lands somewhere that
	// depends on the current directory.
	if (const char *xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/')
		state = xdg;
	else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
		state = std::string(home) + "/.local/state";
	else {
		error = _("no place for the store: give --store=FILE, or set HOME");
		return {};
	}
	// Makes the state directory, then its ladder subdirectory, each only for this user. An
	// existing directory is accepted as it is, and its mode is left unchanged.
	for (const std::string &dir : {state, state + "/ladder"})
		if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
			error = cli::format(_("cannot make %s: %s"), cli::quote(dir).c_str(), i18n::error_text(errno));
			return {};
		}
	return state + "/ladder/rooms.sqlite";
}

// Wall-clock seconds since the epoch, passed to each rooms object as its clock.
std::int64_t now()
{
	return static_cast<std::int64_t>(std::time(nullptr));
}

// Monotonic seconds, unaffected by changes to the system clock, passed to each rooms object next
// to now.
std::int64_t steady_now()
{
	return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
	        .count();
}

int serve_rooms(options &opts)
{
	// With no --site, the page comes from the installed prefix's share/ladder/site, or from /usr
	// when no prefix is known.
	if (opts.settings.site.empty())
		opts.settings.site =
		        (i18n::installed_prefix().empty() ? "/usr" : i18n::installed_prefix()) + "/share/ladder/site";
	if (opts.store_path.empty()) {
		std::string error;
		opts.store_path = default_store(error);
		if (!error.empty()) {
			cli::complain(program, "%s", error.c_str());
			return 1;
		}
	}
	try {
		// Each event loop has rooms of its own over a store connection of
		// its own.
		const std::size_t loops = opts.settings.loops != 0 ? opts.settings.loops : processors();
		// Declared before held, so the stores are destroyed after the rooms objects, which hold
		// references to them. The store timeout is handed to every connection.
		const std::vector<std::unique_ptr<store>> kept =
		        open_stores(opts.store_path, loops, opts.settings.limit.store_timeout_ms);
		// Servers sharing a port hear each other's lines through their
		// store; an SQLite file would leave each page hearing only the
		// server its connection happened to reach.
		if (opts.settings.reuse_port && kept.front()->changes_descriptor() < 0) {
			// A store that gives no change descriptor cannot tell one server about another's
			// lines. This is treated as a command-line mistake and returns 2.
			cli::complain(program, "%s",
			              _("--reuse-port shares the port with other servers: give them one "
			                "PostgreSQL store with --store=postgresql://..."));
			return 2;
		}
		// The hashing, key, signing and verifying functions handed to every rooms object.
		const play::cryptography suite{crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign,
		                               crypto::ed25519_verify};
		// One object shared by every loop's rooms. Each rooms object is given its own index and
		// the loop count so the rooms can be divided among the loops.
		const auto common = std::make_shared<rooms_common>();
		std::vector<std::unique_ptr<rooms>> held;
		std::vector<rooms *> each;
		// kept[index] relies on open_stores returning at least one store per loop.
		for (std::size_t index = 0; index < loops; ++index) {
			held.push_back(std::make_unique<rooms>(*kept[index], suite, now, steady_now,
			                                       crypto::random_bytes, opts.settings.limit.rooms));
			held.back()->share(common, index, loops);
			each.push_back(held.back().get());
		}
		// held owns the rooms objects, and each passes serve plain pointers to them, which stay
		// valid while held is in scope. The exit status is whatever serve returns.
		return serve(opts.settings, each, program);
	} catch (const store_error &error) {
		cli::complain(program, "%s", error.what());
		return 1;
	}
}

} // namespace

// Returns the process exit status: the usage error's status, 0 or a write failure for help and
// version, or the result of serving.
int run_command(int argc, char **argv)
{
	parsed_options parsed = parse_options(argc, argv);
	if (!parsed.error.empty())
		return cli::usage_error(program, parsed.error, _(usage));
	switch (parsed.opts.what) {
	case action::help:
		// Help prints the usage line, a blank line and then the help text, all translated.
		return cli::write_out(std::string(_(usage)) + "\n" + _(help_text), program);
	case action::version:
		return cli::write_out(cli::version_text(program), program);
	case action::serve:
		break;
	}
	try {
		// Store errors are caught inside serve_rooms. Only allocation and cryptography failures
		// reach these handlers, and both end with status 1.
		return serve_rooms(parsed.opts);
	} catch (const std::bad_alloc &) {
		cli::complain(program, "%s", "memory exhausted");
		return 1;
	} catch (const crypto::failure &error) {
		cli::complain(program, "%s", error.what());
		return 1;
	}
}

} // namespace room
