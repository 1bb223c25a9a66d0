#include "sqlite_store.hpp"

#include <sqlite3.h>

#include <array>
#include <string_view>

namespace room {

namespace {

// The schema's versions, each the statements that reach it from the one
// before, with the version reached kept in SQLite's user_version, so that a
// later version of the program can tell what it opens.
constexpr std::array<const char *, 2> sqlite_migrations = {
        // 1: rooms and their lines.
        "CREATE TABLE IF NOT EXISTS rooms ("
        "  id TEXT PRIMARY KEY,"
        "  statement TEXT NOT NULL,"
        "  created INTEGER NOT NULL"
        ") WITHOUT ROWID;"
        "CREATE INDEX IF NOT EXISTS rooms_by_age ON rooms (created);"
        "CREATE TABLE IF NOT EXISTS lines ("
        "  room TEXT NOT NULL REFERENCES rooms (id) ON DELETE CASCADE,"
        "  number INTEGER NOT NULL,"
        "  line TEXT NOT NULL,"
        "  PRIMARY KEY (room, number)"
        ") WITHOUT ROWID;",
        // 2: the second each line was taken, so that a room read back keeps
        // its deadline.  Lines kept before take the second of the upgrade:
        // never earlier than they were taken, so that no player's time to
        // reveal is cut short, at the cost of one deadline's delay, once,
        // for a room whose commitments were all in before the upgrade.
        "ALTER TABLE lines ADD COLUMN taken INTEGER NOT NULL DEFAULT 0;"
        "UPDATE lines SET taken = CAST(strftime('%s', 'now') AS INTEGER);",
};
constexpr auto sqlite_schema_version = static_cast<std::int64_t>(sqlite_migrations.size());

void check(sqlite3 *db, int status, const char *what)
{
	if (status == SQLITE_OK || status == SQLITE_DONE || status == SQLITE_ROW)
		return;
	// A lock another process holds past the timeout, or a full disk, fails
	// this request only; SQLite has rolled the statement back.
	store_error::kind why = store_error::kind::failed;
	if ((status & 0xff) == SQLITE_BUSY || (status & 0xff) == SQLITE_LOCKED)
		why = store_error::kind::busy;
	else if ((status & 0xff) == SQLITE_FULL)
		why = store_error::kind::full;
	throw store_error(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status)),
	                  why);
}

// A prepared statement, reset after each use.
class query {
public:
	query(sqlite3 *db, std::string_view sql) : db_(db)
	{
		check(db,
		      sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
		                         &stmt_, nullptr),
		      "cannot prepare a query");
	}
	~query() { sqlite3_finalize(stmt_); }
	query(const query &) = delete;
	query &operator=(const query &) = delete;
	query(query &&) = delete;
	query &operator=(query &&) = delete;

	query &bind(int at, std::string_view text)
	{
		check(db_, sqlite3_bind_text(stmt_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT),
		      "cannot bind a value");
		return *this;
	}
	query &bind(int at, std::int64_t number)
	{
		check(db_, sqlite3_bind_int64(stmt_, at, number), "cannot bind a value");
		return *this;
	}
	// The next row (true), or the end (false); a constraint broken is
	// reported through `broken` rather than thrown.
	bool step(bool *broken = nullptr)
	{
		const int status = sqlite3_step(stmt_);
		if (status == SQLITE_CONSTRAINT && broken != nullptr) {
			*broken = true;
			return false;
		}
		check(db_, status, "cannot read or write the store");
		return status == SQLITE_ROW;
	}
	std::string text(int column)
	{
		const auto *bytes = sqlite3_column_text(stmt_, column);
		// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
		return {reinterpret_cast<const char *>(bytes),
		        static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
	}
	std::int64_t number(int column) { return sqlite3_column_int64(stmt_, column); }
	void reset()
	{
		sqlite3_reset(stmt_);
		sqlite3_clear_bindings(stmt_);
	}

private:
	sqlite3 *db_;
	sqlite3_stmt *stmt_ = nullptr;
};

// Resets a query however its use ends.
class in_use {
public:
	explicit in_use(query &q) : q_(q) {}
	~in_use() { q_.reset(); }
	in_use(const in_use &) = delete;
	in_use &operator=(const in_use &) = delete;
	in_use(in_use &&) = delete;
	in_use &operator=(in_use &&) = delete;

private:
	query &q_;
};

} // namespace

struct sqlite_store::statements {
	explicit statements(sqlite3 *db)
	    : add_room(db, "INSERT INTO rooms (id, statement, created) VALUES (?1, ?2, ?3)"),
	      find_room(db, "SELECT statement, created FROM rooms WHERE id = ?1"),
	      find_lines(db, "SELECT line, taken FROM lines WHERE room = ?1 AND number >= ?2 ORDER BY number"),
	      add_line(db, "INSERT INTO lines (room, number, line, taken) VALUES (?1, ?2, ?3, ?4)"),
	      expire(db, "DELETE FROM rooms WHERE id IN"
	                 " (SELECT id FROM rooms WHERE created <= ?1 ORDER BY created LIMIT ?2)"),
	      count(db, "SELECT count(*) FROM rooms")
	{
	}
	query add_room;
	query find_room;
	query find_lines;
	query add_line;
	query expire;
	query count;
};

sqlite_store::sqlite_store(const std::string &path, int timeout_ms)
{
	const int status = sqlite3_open_v2(path.c_str(), &db_,
	                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
	if (status != SQLITE_OK) {
		const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
		sqlite3_close(db_);
		throw store_error("cannot open " + path + ": " + reason);
	}
	try {
		// A lock another process holds is waited for a little, and then
		// the request that needed the store is answered 503: the server's
		// one loop is held up for at most that long.
		check(db_, sqlite3_busy_timeout(db_, timeout_ms), "cannot set a timeout");
		// WAL lets the server read while another process writes.  With
		// synchronous = NORMAL a transaction is in the log when it commits
		// but the log is synced only at checkpoints: a line answered
		// `taken` survives the server's crash or kill -9 (the kernel holds
		// the write), but an operating system's crash or a power cut may
		// lose the last lines taken, never the file's consistency.  That
		// is the promise room.md makes; each commit synced (FULL) would
		// cost a disk flush a line.
		{
			query mode(db_, "PRAGMA journal_mode = WAL");
			mode.step();
			// An in-memory database (":memory:", which the fuzzing uses)
			// keeps nothing past the process, and has no log.
			if (mode.text(0) != "wal" && mode.text(0) != "memory")
				throw store_error("cannot keep " + path + " in WAL mode (it is in " + mode.text(0) +
				                  " mode): give a file on a local disk");
		}
		check(db_,
		      sqlite3_exec(db_, "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;", nullptr, nullptr,
		                   nullptr),
		      "cannot set up the store");
		query version(db_, "PRAGMA user_version");
		version.step();
		const std::int64_t found = version.number(0);
		if (found > sqlite_schema_version)
			throw store_error(path + " was written by a later version of ladder-room (schema " +
			                  std::to_string(found) + "; this one reads up to " +
			                  std::to_string(sqlite_schema_version) + ")");
		// A file of this version is only read at the start, so that a
		// server starts again on a full disk and serves what it holds.
		if (found < sqlite_schema_version)
			migrate(found);
		prepared_ = std::make_unique<statements>(db_);
	} catch (...) {
		sqlite3_close(db_);
		throw;
	}
}

void sqlite_store::migrate(std::int64_t from)
{
	// One transaction, so that an upgrade cut short leaves the file as it
	// was.
	std::string steps = "BEGIN IMMEDIATE;";
	for (auto next = static_cast<std::size_t>(from); next < sqlite_migrations.size(); ++next)
		steps += sqlite_migrations.at(next);
	steps += "PRAGMA user_version = " + std::to_string(sqlite_schema_version) + "; COMMIT;";
	try {
		check(db_, sqlite3_exec(db_, steps.c_str(), nullptr, nullptr, nullptr),
		      "cannot create or upgrade the tables");
	} catch (const store_error &) {
		sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
		throw;
	}
}

sqlite_store::~sqlite_store()
{
	prepared_.reset();
	sqlite3_close(db_);
}

bool sqlite_store::add_room(const std::string &id, const std::string &statement, std::size_t /*players*/,
                            std::int64_t created)
{
	query &q = prepared_->add_room;
	const in_use using_it(q);
	bool taken = false;
	q.bind(1, id).bind(2, statement).bind(3, created).step(&taken);
	return !taken;
}

std::optional<stored_room> sqlite_store::find_room(const std::string &id)
{
	stored_room room;
	{
		query &q = prepared_->find_room;
		const in_use using_it(q);
		if (!q.bind(1, id).step())
			return std::nullopt;
		room.statement = q.text(0);
		room.created = q.number(1);
	}
	room.lines = lines_from(id, 0);
	return room;
}

std::vector<kept_line> sqlite_store::lines_from(const std::string &id, std::size_t from)
{
	std::vector<kept_line> lines;
	query &q = prepared_->find_lines;
	const in_use using_it(q);
	q.bind(1, id).bind(2, static_cast<std::int64_t>(from));
	while (q.step())
		lines.push_back({q.text(0), q.number(1)});
	return lines;
}

// One writer: the primary key (room, number) is what keeps two writers of
// one line number apart; the rules are the server's.
bool sqlite_store::add_line(const std::string &id, const stored_line &line)
{
	query &q = prepared_->add_line;
	const in_use using_it(q);
	bool taken = false;
	q.bind(1, id)
	        .bind(2, static_cast<std::int64_t>(line.number))
	        .bind(3, line.text)
	        .bind(4, line.taken)
	        .step(&taken);
	return !taken;
}

std::size_t sqlite_store::expire(std::int64_t before, std::size_t most)
{
	query &q = prepared_->expire;
	const in_use using_it(q);
	q.bind(1, before).bind(2, static_cast<std::int64_t>(most)).step();
	return static_cast<std::size_t>(sqlite3_changes(db_));
}

std::size_t sqlite_store::count_rooms()
{
	query &q = prepared_->count;
	const in_use using_it(q);
	q.step();
	return static_cast<std::size_t>(q.number(0));
}

} // namespace room
