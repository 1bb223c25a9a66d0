#include "store.hpp"

#include "sqlite_store.hpp"
#ifdef LADDER_ROOM_POSTGRES
#include "postgres_store.hpp"
#endif

namespace room {

std::unique_ptr<store> open_store(const std::string &where)
{
	if (where.starts_with("postgresql://") || where.starts_with("postgres://")) {
#ifdef LADDER_ROOM_POSTGRES
		return std::make_unique<postgres_store>(where);
#else
		throw store_error("this ladder-room was built without PostgreSQL (Debian: libpq-dev)");
#endif
	}
	return std::make_unique<sqlite_store>(where);
}

} // namespace room
