// Where the rooms live: every room's statement and the lines it took, in
// the order it took them, in an SQLite database (WAL mode).  The server
// keeps rooms in memory only as a cache of what is stored here, and stores
// a line before anyone hears of it, so that a server killed at any moment
// and started again on the same file loses nothing a player was told.
#ifndef LADDER_ROOM_STORE_HPP
#define LADDER_ROOM_STORE_HPP

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace room {

// What SQLite could not do, as one line.
class store_error : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

struct stored_room {
	std::string statement;
	std::vector<std::string> lines;
	std::int64_t created = 0; // seconds since the epoch
};

class store {
public:
	// Opens the database, creating it and its tables if need be.
	explicit store(const std::string &path);
	~store();
	store(const store &) = delete;
	store &operator=(const store &) = delete;
	store(store &&) = delete;
	store &operator=(store &&) = delete;

	// Adds a room; false when the id is taken.
	bool add_room(const std::string &id, const std::string &statement, std::int64_t created);
	[[nodiscard]] std::optional<stored_room> find_room(const std::string &id);
	// Adds the room's line number `number` (from 0); false when the room
	// has that line already, so that two writers can never both add it.
	bool add_line(const std::string &id, std::size_t number, const std::string &line);
	// Forgets the rooms created at or before the given second; returns how
	// many.
	std::size_t expire(std::int64_t before);

private:
	struct statements;
	sqlite3 *db_ = nullptr;
	std::unique_ptr<statements> prepared_;
};

} // namespace room

#endif
