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
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace room {

using play::checked_statement;
using play::check_statement;
using play::judgement;
using play::round;
using play::verdict;

// Hex digits in a room's id: 128 random bits.
inline constexpr std::size_t id_digits = 32;

// How long a room lasts after it is opened.
inline constexpr std::int64_t room_lifetime = std::int64_t{7} * 24 * 60 * 60;

// What an HTTP client is answered: a status and one line (for a refusal)
// or the room's id (for a room opened).
struct answer {
	int status = 200;
	std::string text;
	// A refusal's code, the same in every language (judgement::code), sent
	// as the Ladder-Refusal header; empty for none.
	std::string code = {};
};

// Someone listening to a room: told each line the room takes, with its
// number (from 0) among the room's lines.
using listener = std::function<void(std::size_t number, const std::string &line)>;

class rooms {
public:
	// The clock and the random bytes are handed in, so that tests can
	// choose them.
	using clock = std::function<std::int64_t()>;
	using random = std::function<int(std::span<std::uint8_t>)>;
	rooms(store &kept, const play::cryptography &crypto, clock now, random fill);

	// POST /rooms: 201 and the new room's id, or 400 and why not.
	answer open(std::string_view statement);
	// POST /r/ID/lines: 200 for a line taken or known, 409 and why for a
	// refusal, 400 for what is no line of the room, 404 for no room.
	answer post(const std::string &id, std::string_view line);
	// The room, loaded from the store if need be; nothing for an unknown
	// or expired room.
	const round *find(const std::string &id);

	// Listens to a room from its line `from` on: the lines it holds from
	// there are told at once.  Returns a token for stop(), or nothing for
	// no such room.
	std::optional<std::uint64_t> listen(const std::string &id, std::size_t from, listener heard);
	void stop(const std::string &id, std::uint64_t token);

	// Forgets expired rooms, in the store and here.
	std::size_t expire();

	// Posts the room's own silent lines in every room held here whose
	// deadline has passed since its last commitment; returns how many.
	std::size_t close_silent();

	// For a store other servers write too: the descriptor that becomes
	// readable when they add lines (-1 for none), and the lines they added
	// to the rooms held here, read from the store and told to the
	// listeners.
	[[nodiscard]] int changes_descriptor() const { return store_.changes_descriptor(); }
	void take_changes();

private:
	struct open_room {
		round game;
		std::int64_t created = 0;
		std::map<std::uint64_t, listener> listeners;
		// When the last commitment was recorded here, for the deadline.
		std::optional<std::int64_t> committed_by;
	};
	// post(), or the room's own line when `own`.
	answer take(const std::string &id, std::string_view line, bool own);
	// Records a line taken, noting when the last commitment came.
	void record(open_room &room, const judgement &taken);
	// The room, read from the store if need be, and when `fresh` with the
	// lines other servers have stored since.
	open_room *load(const std::string &id, bool fresh = true);
	// Takes the lines another server has stored since, and tells them;
	// returns how many.
	std::size_t catch_up(const std::string &id, open_room &room);
	static void tell(const open_room &room, std::size_t number, const std::string &line);

	store &store_;
	play::cryptography crypto_;
	clock now_;
	random fill_;
	std::unordered_map<std::string, open_room> open_;
	std::uint64_t next_token_ = 1;
};

} // namespace room

#endif
