// The rooms in PostgreSQL, shared by any number of servers.  The tables'
// own constraints keep each room's lines in one order and hold its rules
// (one commitment and one reveal per player, no reveal before every
// commitment), so that of two servers taking lines for one room at the
// same moment only one can ever win.  Each line added is announced with
// NOTIFY once the line is committed, carrying the room, the line's number,
// its second and the line as stored; a server that hears of a line after
// the last it holds takes it from the notice, and one that missed a line
// reads the lines from the table.
#ifndef LADDER_ROOM_POSTGRES_STORE_HPP
#define LADDER_ROOM_POSTGRES_STORE_HPP

#include "store.hpp"

#include <string>

struct pg_conn;

namespace room {

class postgres_store final : public store {
public:
	// Connects (a libpq connection string), creates or migrates the tables,
	// and listens for the lines other servers add; a query or a lock is
	// waited for at most timeout_ms.
	explicit postgres_store(const std::string &connection, int timeout_ms = default_store_timeout_ms);
	~postgres_store() override;
	postgres_store(const postgres_store &) = delete;
	postgres_store &operator=(const postgres_store &) = delete;
	postgres_store(postgres_store &&) = delete;
	postgres_store &operator=(postgres_store &&) = delete;

	bool add_room(const std::string &id, const std::string &statement, std::size_t players,
	              std::int64_t created) override;
	std::optional<stored_room> find_room(const std::string &id) override;
	std::vector<kept_line> lines_from(const std::string &id, std::size_t from) override;
	bool add_line(const std::string &id, const stored_line &line) override;
	std::size_t expire(std::int64_t before, std::size_t most) override;
	std::size_t count_rooms() override;

	[[nodiscard]] int changes_descriptor() const override;
	std::vector<line_notice> notices() override;
	std::vector<std::string> rooms_behind(const std::vector<std::pair<std::string, std::size_t>> &held) override;

private:
	pg_conn *db_ = nullptr;
};

} // namespace room

#endif
