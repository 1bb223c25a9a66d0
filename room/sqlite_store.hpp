// The rooms in an SQLite database (WAL mode), for one server.
#ifndef LADDER_ROOM_SQLITE_STORE_HPP
#define LADDER_ROOM_SQLITE_STORE_HPP

#include "store.hpp"

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;

namespace room {

class sqlite_store final : public store {
public:
	// Opens the database, creating it and its tables if need be; a lock
	// held by another process is waited for at most timeout_ms.
	explicit sqlite_store(const std::string &path, int timeout_ms = default_store_timeout_ms);
	~sqlite_store() override;
	sqlite_store(const sqlite_store &) = delete;
	sqlite_store &operator=(const sqlite_store &) = delete;
	sqlite_store(sqlite_store &&) = delete;
	sqlite_store &operator=(sqlite_store &&) = delete;

	bool add_room(const std::string &id, const std::string &statement, std::size_t players,
	              std::int64_t created) override;
	std::optional<stored_room> find_room(const std::string &id) override;
	std::vector<kept_line> lines_from(const std::string &id, std::size_t from) override;
	bool add_line(const std::string &id, const stored_line &line) override;
	std::size_t expire(std::int64_t before, std::size_t most) override;
	std::size_t count_rooms() override;

private:
	// Creates the tables, or brings those of an earlier version up to
	// this one's.
	void migrate(std::int64_t from);
	struct statements;
	sqlite3 *db_ = nullptr;
	std::unique_ptr<statements> prepared_;
};

} // namespace room

#endif
