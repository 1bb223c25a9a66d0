// Where the rooms live: every room's statement and the lines it took, in
// the order it took them.  A server keeps rooms in memory only as a cache
// of what is stored, and stores a line before anyone hears of it, so that
// a server killed at any moment loses nothing a player was told.
//
// Two stores: an SQLite file for one server (sqlite_store.hpp), and
// PostgreSQL for any number of servers sharing the rooms
// (postgres_store.hpp), whose tables themselves refuse a line that breaks
// the room's order or rules, and which tells every server of each line
// another has added.
#ifndef LADDER_ROOM_STORE_HPP
#define LADDER_ROOM_STORE_HPP

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace room {

// What the store could not do, as one line.  A store that is busy (locked
// by another process, or slower than its timeout) or full answers the
// request that needed it, and the server goes on; so does a room whose
// stored lines these rules would not take, which is reported and never
// skipped; any other failure (a lost connection, a damaged file) stops the
// server.
class store_error : public std::runtime_error {
public:
	enum class kind {
		failed,  // the server cannot go on with this store
		busy,    // locked or slow past the store's timeout: try again
		full,    // no room to write: the disk or the database is full
		damaged, // one room's stored lines are not lines this room takes
	};
	explicit store_error(const std::string &what, kind why = kind::failed) : std::runtime_error(what), why_(why) {}
	[[nodiscard]] kind why() const noexcept { return why_; }

private:
	kind why_;
};

// How long a store waits for a lock or a query before it gives up with a
// busy store_error, so that a locked or slow store holds up the event
// loop that waits for it for at most that long.
inline constexpr int default_store_timeout_ms = 1000;

// A line as the store gives it back: its text, and the second the room
// took it (by the server's calendar), from which a room read back keeps
// the deadline its last commitment started.
struct kept_line {
	std::string text;
	std::int64_t taken = 0; // seconds since the epoch
};

// Another server's word that it added a line to a room: the line's number
// and the line as it stored it, or, when the notice carried no line it
// could read, only the room, whose lines are then read from the store.
struct line_notice {
	std::string room;
	std::size_t number = 0;
	std::optional<kept_line> line;
};

struct stored_room {
	std::string statement;
	std::vector<kept_line> lines;
	std::int64_t created = 0; // seconds since the epoch
};

// What a line does in the room, as a store that holds the room's rules
// counts it.  A silent line takes the place of its player's reveal.
enum class line_kind {
	commit,
	reveal,
	withdraw, // takes back its player's commitment in force
};

// A line as the store keeps it: its number among the room's lines (from
// 0), what it does, and for which player (their place among the names),
// so that a store can hold the room's rules itself.
struct stored_line {
	std::size_t number = 0;
	line_kind kind = line_kind::commit;
	std::size_t player = 0;
	std::string text;
	std::int64_t taken = 0; // the second the room took it
};

class store {
public:
	store() = default;
	virtual ~store() = default;
	store(const store &) = delete;
	store &operator=(const store &) = delete;
	store(store &&) = delete;
	store &operator=(store &&) = delete;

	// Adds a room of that many players; false when the id is taken.
	virtual bool add_room(const std::string &id, const std::string &statement, std::size_t players,
	                      std::int64_t created) = 0;
	[[nodiscard]] virtual std::optional<stored_room> find_room(const std::string &id) = 0;
	// The room's lines from number `from` on.
	[[nodiscard]] virtual std::vector<kept_line> lines_from(const std::string &id, std::size_t from) = 0;
	// Adds a line to the room; false when the room has a line of that
	// number already, or the store's own rules refuse it, so that of two
	// servers adding the same line number only one ever wins.
	virtual bool add_line(const std::string &id, const stored_line &line) = 0;
	// Forgets at most `most` of the rooms created at or before the given
	// second, oldest first; returns how many.  A sweep of many rooms is
	// done in batches, so that no one query holds the store for long.
	virtual std::size_t expire(std::int64_t before, std::size_t most) = 0;
	// Counts the rooms held.
	[[nodiscard]] virtual std::size_t count_rooms() = 0;

	// For a store other servers write too: a descriptor that becomes
	// readable when one of them has added a line, or -1 for a store that
	// only this server writes.
	[[nodiscard]] virtual int changes_descriptor() const { return -1; }
	// The lines other servers have added since last asked, in the order
	// their notices came.  News that came in with the answer to another
	// query is kept until asked for, and the descriptor does not become
	// readable for it: the rooms ask after each line they store.
	virtual std::vector<line_notice> notices() { return {}; }
	// Returns which of the rooms named hold more lines than the count
	// given with each: those whose news this server missed.
	[[nodiscard]] virtual std::vector<std::string>
	rooms_behind(const std::vector<std::pair<std::string, std::size_t>> &held);
};

// The store --store names: a PostgreSQL connection string
// (postgresql://... or postgres://...), or else an SQLite file; it waits
// at most timeout_ms for a lock or a query.
std::unique_ptr<store> open_store(const std::string &where, int timeout_ms = default_store_timeout_ms);

// The stores of `count` event loops, one each, on what --store names: a
// PostgreSQL connection each; an SQLite connection each on the one file
// (in WAL mode readers go side by side), whose writes are taken in turn
// under one lock, so that no loop sleeps in SQLite's busy handler waiting
// for another; an in-memory SQLite database, one connection under one
// lock for all.
std::vector<std::unique_ptr<store>> open_stores(const std::string &where, std::size_t count,
                                                int timeout_ms = default_store_timeout_ms);

} // namespace room

#endif
