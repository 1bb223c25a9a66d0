// The rooms a server holds: opening one, posting a line to one, reading
// one's transcript, and telling the players listening to a room of each
// line it takes.  The store is the truth; what is here in memory is a cache
// of it, and a line is stored before any player hears of it.  No sockets:
// the server presents what this decides.
#ifndef LADDER_ROOM_ROOMS_HPP
#define LADDER_ROOM_ROOMS_HPP

#include "store.hpp"

#include <play/round.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace room {

using play::check_statement;
using play::checked_statement;
using play::judgement;
using play::round;
using play::verdict;

// Hex digits in a room's id: 128 random bits.
inline constexpr std::size_t id_digits = 32;

// Whether text can be a room's id: 32 lowercase hex digits.
bool is_room_id(std::string_view text);

// Which of `loops` event loops holds the room of this id: its first eight
// hex digits, which are random, modulo the loops.  Every room's state is
// touched by its loop alone.
std::size_t room_loop(std::string_view id, std::size_t loops);

// How long a room lasts after it is opened.
inline constexpr std::int64_t room_lifetime = std::int64_t{7} * 24 * 60 * 60;

// How many rooms a server keeps and lets be opened.  Every room opened or
// read stays in the store for its lifetime, and in memory only while
// somebody listens to it, or among the last rooms used.
struct room_limits {
	std::size_t idle_rooms = 64;     // rooms nobody listens to, kept in memory as a cache (at least 1)
	std::size_t max_rooms = 100'000; // in the store at once: 507 beyond
	double rooms_per_minute = 10;    // opened from one client address, after a burst of
	double room_burst = 20;
	std::size_t clients = 65'536;    // client addresses whose openings are counted at once
	std::size_t expire_batch = 1000; // rooms the store forgets in one query
};

// What an HTTP client is answered: a status and one line (for a refusal)
// or the room's id (for a room opened).
struct answer {
	int status = 200;
	std::string text;
	// A refusal's code, the same in every language (judgement::code), sent
	// as the Ladder-Refusal header; empty for none.
	std::string code = {};
};

// The answer to a request the store could not serve, busy (503) or full
// (507), or a damaged room (500); any other failure of the store is thrown
// on.
answer store_refusal(const store_error &error);

// What a listener is told of a line: "NUMBER LINE", its number (from 0)
// among the room's lines, then the line; made once and shared by every
// listener of the room.
using message = std::shared_ptr<const std::string>;

// Someone listening to a room: told each line the room takes.
using listener = std::function<void(const message &told)>;

// A client address's openings of rooms: a bucket of tokens, refilled by
// the steady clock.
struct room_openings {
	double tokens = 0;
	std::int64_t at = 0;
};

// What the rooms of several event loops share, each loop holding rooms of
// its own over a store connection of its own: the openings counted per
// client address and the count of rooms stored, under one lock, so that
// the limits hold for the server as a whole.
struct rooms_common {
	std::mutex lock;
	std::unordered_map<std::string, room_openings> openers;
	std::optional<std::size_t> stored; // the rooms in the store, when known
};

class rooms {
public:
	// The clocks and the random bytes are handed in, so that tests can
	// choose them.  `now` is the calendar's seconds since the epoch, which
	// an administrator or NTP may step; `steady` counts seconds from any
	// start and never steps (CLOCK_MONOTONIC).
	using clock = std::function<std::int64_t()>;
	using random = std::function<int(std::span<std::uint8_t>)>;
	rooms(store &kept, const play::cryptography &crypto, clock now, clock steady, random fill,
	      const room_limits &limit = {});

	// POST /rooms from a client (its address, as a key): 201 and the new
	// room's id, 400 and why not, 429 for a client opening too many, 507
	// when the store holds as many rooms as it may, 503 or 507 when the
	// store cannot take it.
	answer open(std::string_view statement, const std::string &client = {});
	// POST /r/ID/lines: 200 for a line taken or known, 409 and why for a
	// refusal, 400 for what is no line of the room, 404 for no room, 503
	// or 507 when the store cannot take it.
	answer post(const std::string &id, std::string_view line);
	// Returns the room, loaded from the store if need be, or nothing for an
	// unknown or expired room; throws store_error when the store cannot
	// say.  The room stays valid until the next call.
	const round *find(const std::string &id);
	// Returns whether the room is there to listen to, reading the store
	// only for a room not held here: the rooms held hear of other
	// servers' lines by themselves.  Throws store_error when the store
	// cannot say.
	bool exists(const std::string &id);

	// Listens to a room from its line `from` on: the lines it holds from
	// there are told at once.  Returns a token for stop(), or nothing for
	// no such room; throws store_error when the store cannot say.
	std::optional<std::uint64_t> listen(const std::string &id, std::size_t from, listener heard);
	void stop(const std::string &id, std::uint64_t token);

	// Forgets at most one batch of expired rooms, in the store and here;
	// returns how many the store forgot (a full batch: call again).
	std::size_t expire();
	// Makes these rooms part `part` of `parts`, each held by an event loop
	// of its own: they open only rooms whose id room_loop() gives this
	// part, share the limits on opening with the others through `common`,
	// and keep their share of the cache of idle rooms.
	void share(std::shared_ptr<rooms_common> common, std::size_t part, std::size_t parts);

	// Returns the rooms held in memory: those listened to, and the cache.
	[[nodiscard]] std::size_t in_memory() const noexcept { return open_.size(); }
	// Returns the calendar's second as this server measures it: the
	// calendar's, but never ahead of the calendar at the start plus the
	// steady clock's seconds since, so that a clock stepped forward while
	// the server runs neither ages rooms nor expires them.
	[[nodiscard]] std::int64_t today() const;

	// Posts the room's own silent lines in every room held here whose
	// deadline has passed since its last commitment; returns how many.
	std::size_t close_silent();

	// For a store other servers write too: the descriptor that becomes
	// readable when they add lines (-1 for none), and the lines they added
	// to the rooms held here, read from the store and told to the
	// listeners.
	[[nodiscard]] int changes_descriptor() const { return store_.changes_descriptor(); }
	void take_changes();
	// Reads, in one query, whether the rooms somebody listens to here hold
	// lines this server has not heard of (a notice lost, say, to another
	// server's crash), and tells those lines; returns how many.  A busy
	// store is asked again next time; a damaged room is thrown.
	std::size_t catch_up_listened();

private:
	struct open_room {
		round game;
		std::int64_t created = 0;
		std::map<std::uint64_t, listener> listeners;
		// When the room took its last commitment, as stored, for the
		// deadline.
		std::optional<std::int64_t> committed_by;
		// Its place among the idle rooms while nobody listens to it.
		std::optional<std::list<std::string>::iterator> idle;
	};
	// post(), or the room's own line when `own`.
	answer take(const std::string &id, std::string_view line, bool own);
	// Records a line the room took at that second, noting when the last
	// commitment came.
	static void record(open_room &room, const judgement &taken, std::int64_t at);
	// The room, read from the store if need be, and when `fresh` with the
	// lines other servers have stored since.
	open_room *load(const std::string &id, bool fresh = true);
	// Puts a room nobody listens to first among the idle rooms, and lets
	// the least recently used go past the cache's size.
	void rest(open_room &room, const std::string &id);
	void forget(std::unordered_map<std::string, open_room>::iterator room);
	// Takes a place among the rooms stored, or answers that there is none.
	std::optional<answer> take_place();
	void give_place_back();
	// Draws a new room's id, one this part holds; returns 0 or the error
	// of the random source.
	int draw_id(std::string &id);
	// Spends one of the client's openings; false when it has none left.
	bool may_open(const std::string &client, bool &crowded);
	// Takes the lines another server has stored since, and tells them;
	// returns how many.
	std::size_t catch_up(const std::string &id, open_room &room);
	// Takes the notices of other servers' lines already come in, leaving
	// a room found damaged to be said when it is asked for.
	void take_notices_come();
	// Takes the line another server's notice tells of, or reads the
	// room's lines from the store when the notice is not enough.
	void take_notice(const line_notice &notice, open_room &room);
	static void tell(const open_room &room, std::size_t number, const std::string &line);

	store &store_;
	play::cryptography crypto_;
	clock now_;
	clock steady_;
	random fill_;
	room_limits limit_;
	std::int64_t started_ = 0;        // the calendar's second at the start
	std::int64_t started_steady_ = 0; // and the steady clock's
	std::unordered_map<std::string, open_room> open_;
	std::list<std::string> idle_; // the rooms nobody listens to, the last used first
	std::shared_ptr<rooms_common> common_ = std::make_shared<rooms_common>();
	std::size_t part_ = 0; // among the loops' rooms
	std::size_t parts_ = 1;
	std::uint64_t next_token_ = 1;
};

} // namespace room

#endif
