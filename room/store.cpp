#include "store.hpp"

#include "sqlite_store.hpp"
#ifdef LADDER_ROOM_POSTGRES
#include "postgres_store.hpp"
#endif

namespace room {

std::vector<std::string> store::rooms_behind(const std::vector<std::pair<std::string, std::size_t>> &held)
{
	std::vector<std::string> behind;
	for (const auto &[id, count] : held)
		if (!lines_from(id, count).empty())
			behind.push_back(id);
	return behind;
}

std::unique_ptr<store> open_store(const std::string &where, int timeout_ms)
{
	if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
#ifdef LADDER_ROOM_POSTGRES
		return std::make_unique<postgres_store>(where, timeout_ms);
#else
		throw store_error("this ladder-room was built without PostgreSQL (Debian: libpq-dev)");
#endif
	}
	return std::make_unique<sqlite_store>(where, timeout_ms);
}

} // namespace room
