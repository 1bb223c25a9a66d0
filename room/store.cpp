/*
 * Opens the store that --store names, and wraps SQLite connections that several event loops share.
 * open_store picks PostgreSQL by the string's scheme and otherwise opens an SQLite file.
 * open_stores makes one store per loop. With SQLite and more than one loop, it wraps each store in
 * a locked_store, and all of them share one mutex. locked_store always takes that mutex for
 * add_room, add_line and expire, but for reads only when the database is in memory, where every
 * wrapper holds the same connection.
 */
#include "store.hpp"

#include "sqlite_store.hpp"
#ifdef LADDER_ROOM_POSTGRES
#include "postgres_store.hpp"
#endif

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <utility>

namespace room {

namespace {

// A store whose writes, or every call, are made under a lock it shares
// with others.
class locked_store final : public store {
public:
	locked_store(std::shared_ptr<store> inner, std::shared_ptr<std::mutex> lock, bool reads_too)
	    : inner_(std::move(inner)), lock_(std::move(lock)), reads_too_(reads_too)
	{
	}

	bool add_room(const std::string &id, const std::string &statement, std::size_t players,
	              std::int64_t created) override
	{
		const std::lock_guard<std::mutex> held(*lock_);
		return inner_->add_room(id, statement, players, created);
	}
	std::optional<stored_room> find_room(const std::string &id) override
	{
		return read([&] { return inner_->find_room(id); });
	}
	std::vector<kept_line> lines_from(const std::string &id, std::size_t from) override
	{
		return read([&] { return inner_->lines_from(id, from); });
	}
	bool add_line(const std::string &id, const stored_line &line) override
	{
		const std::lock_guard<std::mutex> held(*lock_);
		return inner_->add_line(id, line);
	}
	std::size_t expire(std::int64_t before, std::size_t most) override
	{
		const std::lock_guard<std::mutex> held(*lock_);
		return inner_->expire(before, most);
	}
	std::size_t count_rooms() override
	{
		return read([&] { return inner_->count_rooms(); });
	}

private:
	// A read, under the lock if reads take it too.
	template <typename Read>
	std::invoke_result_t<Read> read(Read &&reading)
	{
		// With a file, each loop has its own connection and WAL lets reads run beside a write, so
		// reads skip the lock.
		if (!reads_too_)
			return reading();
		const std::lock_guard<std::mutex> held(*lock_);
		return reading();
	}

	std::shared_ptr<store> inner_;
	std::shared_ptr<std::mutex> lock_;
	bool reads_too_;
};

bool is_postgres(const std::string &where)
{
	return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

} // namespace

std::vector<std::string> store::rooms_behind(const std::vector<std::pair<std::string, std::size_t>> &held)
{
	std::vector<std::string> behind;
	// Lines are numbered from 0, so a room held with count 3 is behind when lines_from returns any
	// line numbered 3 or above.
	for (const auto &[id, count] : held)
		if (!lines_from(id, count).empty())
			behind.push_back(id);
	return behind;
}

std::unique_ptr<store> open_store(const std::string &where, int timeout_ms)
{
	if (is_postgres(where)) {
#ifdef LADDER_ROOM_POSTGRES
		return std::make_unique<postgres_store>(where, timeout_ms);
#else
		throw store_error("this ladder-room was built without PostgreSQL (Debian: libpq-dev)");
#endif
	}
	return std::make_unique<sqlite_store>(where, timeout_ms);
}

} // namespace room

namespace room {

std::vector<std::unique_ptr<store>> open_stores(const std::string &where, std::size_t count, int timeout_ms)
{
	std::vector<std::unique_ptr<store>> stores;
	if (count <= 1 || is_postgres(where)) {
		// The max makes a count of 0 still open one store.
		for (std::size_t made = 0; made < std::max<std::size_t>(count, 1); ++made)
			stores.push_back(open_store(where, timeout_ms));
		return stores;
	}
	const auto lock = std::make_shared<std::mutex>();
	// These names give a database private to its connection, so every loop must share the first
	// one opened.
	const bool in_memory = where.empty() || where == ":memory:" || where.starts_with("file::memory:");
	std::shared_ptr<store> one;
	for (std::size_t made = 0; made < count; ++made) {
		if (!one || !in_memory)
			one = open_store(where, timeout_ms);
		stores.push_back(std::make_unique<locked_store>(one, lock, in_memory));
	}
	return stores;
}

} // namespace room
