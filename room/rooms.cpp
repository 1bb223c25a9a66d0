#include "rooms.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace room {

bool is_room_id(std::string_view text)
{
	return play::is_hex(text, id_digits);
}

std::size_t room_loop(std::string_view id, std::size_t loops)
{
	if (loops < 2)
		return 0;
	std::uint32_t value = 0;
	for (const char c : id.substr(0, 8)) {
		const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
		value = value * 16 + static_cast<std::uint32_t>(digit);
	}
	return value % loops;
}

void rooms::share(std::shared_ptr<rooms_common> common, std::size_t part, std::size_t parts)
{
	common_ = std::move(common);
	part_ = part;
	parts_ = std::max<std::size_t>(parts, 1);
	// The cache's total stays what was asked, shared out; each loop keeps
	// at least one idle room.
	limit_.idle_rooms = std::max<std::size_t>(limit_.idle_rooms / parts_, 1);
}

answer store_refusal(const store_error &error)
{
	switch (error.why()) {
	case store_error::kind::busy:
		return {503, "the store is busy: try again shortly"};
	case store_error::kind::full:
		return {507, "the store is full: nothing more can be kept for now"};
	case store_error::kind::damaged:
		return {500, error.what()};
	case store_error::kind::failed:
		break;
	}
	throw error;
}

namespace {

// The error for a room whose stored part these rules would not take.
store_error damage(const std::string &id, const std::string &part, const std::string &reason)
{
	return store_error("room " + id + " is damaged in the store: " + part + " is refused (" +
	                           (reason.empty() ? std::string("a line the room holds already") : reason) + ")",
	                   store_error::kind::damaged);
}

// Returns what a line taken does, as the store counts it: a silent line
// takes its player's reveal's place, since a store holds one a player.
line_kind kind_of(play::posted_line::kind what)
{
	switch (what) {
	case play::posted_line::kind::commit:
		return line_kind::commit;
	case play::posted_line::kind::withdraw:
		return line_kind::withdraw;
	case play::posted_line::kind::reveal:
	case play::posted_line::kind::silent:
	case play::posted_line::kind::other:
		break;
	}
	return line_kind::reveal;
}

} // namespace

rooms::rooms(store &kept, const play::cryptography &crypto, clock now, clock steady, random fill,
             const room_limits &limit)
    : store_(kept), crypto_(crypto), now_(std::move(now)), steady_(std::move(steady)), fill_(std::move(fill)),
      limit_(limit), started_(now_()), started_steady_(steady_())
{
	limit_.idle_rooms = std::max<std::size_t>(limit_.idle_rooms, 1);
	limit_.expire_batch = std::max<std::size_t>(limit_.expire_batch, 1);
}

std::int64_t rooms::today() const
{
	// A clock stepped back is taken as it is: rooms then last longer,
	// and none is lost.
	return std::min(now_(), started_ + (steady_() - started_steady_));
}

bool rooms::may_open(const std::string &client, bool &crowded)
{
	const std::int64_t now = steady_();
	const std::lock_guard<std::mutex> held(common_->lock);
	auto &openers = common_->openers;
	const auto refilled = [&](const room_openings &had) {
		return std::min(limit_.room_burst,
		                had.tokens + static_cast<double>(now - had.at) * limit_.rooms_per_minute / 60);
	};
	auto found = openers.find(client);
	if (found == openers.end()) {
		// The addresses whose buckets have filled up again are as good as
		// new, and are let go before the table grows past its bound.
		if (openers.size() >= limit_.clients)
			std::erase_if(openers,
			              [&](const auto &entry) { return refilled(entry.second) >= limit_.room_burst; });
		if (openers.size() >= limit_.clients) {
			crowded = true;
			return false;
		}
		found = openers.emplace(client, room_openings{limit_.room_burst, now}).first;
	}
	room_openings &had = found->second;
	had.tokens = refilled(had);
	had.at = now;
	if (had.tokens < 1)
		return false;
	had.tokens -= 1;
	return true;
}

answer rooms::open(std::string_view statement, const std::string &client)
{
	checked_statement checked = check_statement(statement);
	if (!checked.error.empty())
		return {400, checked.error};
	// Without a round of its own, every room of the same names, outcomes
	// and rows would share one statement, and the lines of an earlier one
	// (its result with them) would finish this one.
	if (checked.parts.round.empty())
		return {400, "a room's statement needs a round of its own (a \"round\" line after the rows), so that "
		             "no other room's lines count in it"};
	bool crowded = false;
	if (!may_open(client, crowded))
		return {429, crowded ? "too many addresses are opening rooms: try again in a minute"
		                     : "too many rooms opened from this address: try again in a minute"};
	// A place among the rooms stored is taken before the room is stored,
	// so that loops opening rooms at once never pass the limit together,
	// and given back if the room is not stored.
	bool placed = false;
	try {
		if (std::optional<answer> full = take_place(); full)
			return std::move(*full);
		placed = true;
		std::string id;
		if (const int error = draw_id(id); error != 0) {
			give_place_back();
			return {503, std::string("cannot get random bytes for the room: ") + std::strerror(error)};
		}
		const std::int64_t created = today();
		// 128 random bits do not collide; a store that says otherwise is
		// answered as a failure rather than trusted with a second room.
		if (!store_.add_room(id, std::string(statement), checked.parts.names.size(), created)) {
			give_place_back();
			return {503, "cannot open a room: try again"};
		}
		placed = false;
		const auto made = open_.try_emplace(
		        id,
		        open_room{
		                round(std::string(statement), std::move(checked.parts), crypto_), created, {}, {}, {}});
		rest(made.first->second, id);
		return {201, std::move(id)};
	} catch (const store_error &error) {
		if (placed)
			give_place_back();
		return store_refusal(error);
	}
}

std::optional<answer> rooms::take_place()
{
	bool known = false;
	{
		const std::lock_guard<std::mutex> held(common_->lock);
		known = common_->stored.has_value();
	}
	if (!known) {
		const std::size_t counted = store_.count_rooms();
		const std::lock_guard<std::mutex> held(common_->lock);
		if (!common_->stored)
			common_->stored = counted;
	}
	const std::lock_guard<std::mutex> held(common_->lock);
	if (*common_->stored >= limit_.max_rooms)
		return answer{507,
		              "this server holds as many rooms as it may: try again when older rooms have expired"};
	++*common_->stored;
	return std::nullopt;
}

void rooms::give_place_back()
{
	const std::lock_guard<std::mutex> held(common_->lock);
	if (common_->stored && *common_->stored > 0)
		--*common_->stored;
}

int rooms::draw_id(std::string &id)
{
	// The id is drawn until it falls to this loop, which holds the room:
	// with n loops, n draws on average.
	do {
		std::array<std::uint8_t, id_digits / 2> bytes{};
		if (const int error = fill_(bytes); error != 0)
			return error;
		id = play::hex_text(bytes);
	} while (room_loop(id, parts_) != part_);
	return 0;
}

void rooms::rest(open_room &room, const std::string &id)
{
	if (!room.listeners.empty())
		return;
	if (room.idle)
		idle_.erase(*room.idle);
	idle_.push_front(id);
	room.idle = idle_.begin();
	// The room just used is first, so that it is never the one let go.
	while (idle_.size() > limit_.idle_rooms)
		forget(open_.find(idle_.back()));
}

void rooms::forget(std::unordered_map<std::string, open_room>::iterator room)
{
	if (room->second.idle)
		idle_.erase(*room->second.idle);
	open_.erase(room);
}

rooms::open_room *rooms::load(const std::string &id, bool fresh)
{
	if (!is_room_id(id))
		return nullptr;
	auto found = open_.find(id);
	if (found == open_.end()) {
		std::optional<stored_room> stored = store_.find_room(id);
		if (!stored)
			return nullptr;
		checked_statement checked = check_statement(stored->statement);
		if (!checked.error.empty())
			throw damage(id, "its statement", checked.error);
		open_room loaded{
		        round(stored->statement, std::move(checked.parts), crypto_), stored->created, {}, {}, {}};
		// The stored lines were taken by these rules once; they are taken
		// again, in their order, to rebuild the room.  One these rules
		// refuse is damage, said, never skipped: the lines after it would
		// be judged against a room that never was.
		// The deadline runs from the second stored with the line that
		// completed the commitments, so that a room read back (after a
		// restart, or on another server) ends when it would have.
		for (std::size_t number = 0; number < stored->lines.size(); ++number) {
			const judgement judged = loaded.game.judge_stored(stored->lines[number].text);
			if (judged.how != verdict::taken)
				throw damage(id, "line " + std::to_string(number), judged.reason);
			record(loaded, judged, stored->lines[number].taken);
		}
		found = open_.emplace(id, std::move(loaded)).first;
	} else if (fresh && store_.changes_descriptor() >= 0) {
		// Another server may have taken lines since.
		catch_up(id, found->second);
	}
	if (found->second.created + room_lifetime <= today()) {
		if (found->second.listeners.empty())
			forget(found);
		return nullptr;
	}
	rest(found->second, id);
	return &found->second;
}

const round *rooms::find(const std::string &id)
{
	open_room *room = load(id);
	take_changes();
	return room != nullptr ? &room->game : nullptr;
}

answer rooms::post(const std::string &id, std::string_view line)
{
	return take(id, line, false);
}

answer rooms::take(const std::string &id, std::string_view line, bool own)
{
	// Each try judges the line against every line the room holds; when
	// another server stored a line first, its lines are read and the line
	// judged again.  Each lost try means another line was taken, so the
	// tries end; a store that refuses a line while no other is taken ends
	// them at once.
	try {
		// The notices already come in are taken first, so that the line is
		// less often judged against a room another server has moved on.
		take_notices_come();
		for (;;) {
			open_room *room = load(id, false);
			if (room == nullptr)
				return {404, "no such room", "no-room"};
			const judgement judged = own ? room->game.judge_stored(line) : room->game.judge(line);
			switch (judged.how) {
			case verdict::malformed:
				return {400, judged.reason, judged.code};
			case verdict::refused:
				// Another server may have stored a line this one has not yet
				// heard of, and the line may need it: a refusal is judged
				// again against what the store holds.
				if (catch_up(id, *room) > 0)
					continue;
				return {409, judged.reason, judged.code};
			case verdict::known:
				return {200, "known"};
			case verdict::taken:
				break;
			}
			const std::size_t number = room->game.lines().size();
			// Stored first: a line nobody could read back after a crash must
			// never have been heard.
			const std::int64_t at = today();
			const stored_line kept{number, kind_of(judged.what), judged.who, judged.line, at};
			if (!store_.add_line(id, kept)) {
				if (catch_up(id, *room) == 0) {
					take_changes();
					return {409, "the room changed meanwhile: try again", "try-again"};
				}
				continue;
			}
			record(*room, judged, at);
			tell(*room, number, judged.line);
			take_changes();
			return {200, "taken"};
		}
	} catch (const store_error &error) {
		return store_refusal(error);
	}
}

void rooms::take_notices_come()
{
	// Another room found damaged meanwhile is no answer to the request at
	// hand: it is said when that room is asked for, and in the log at the
	// next catch-up if pages listen to it.
	try {
		take_changes();
	} catch (const store_error &error) {
		if (error.why() != store_error::kind::damaged)
			throw;
	}
}

std::size_t rooms::catch_up(const std::string &id, open_room &room)
{
	const std::size_t before = room.game.lines().size();
	for (const kept_line &line : store_.lines_from(id, before)) {
		const std::size_t number = room.game.lines().size();
		const judgement judged = room.game.judge_stored(line.text);
		if (judged.how != verdict::taken)
			throw damage(id, "line " + std::to_string(number), judged.reason);
		record(room, judged, line.taken);
		tell(room, number, room.game.lines().back());
	}
	return room.game.lines().size() - before;
}

void rooms::record(open_room &room, const judgement &taken, std::int64_t at)
{
	const bool committed = room.game.everyone_committed();
	room.game.record(taken);
	if (!committed && room.game.everyone_committed())
		room.committed_by = at;
}

std::size_t rooms::close_silent()
{
	std::vector<std::pair<std::string, std::string>> due;
	const std::int64_t now = today();
	for (const auto &[id, room] : open_) {
		const std::optional<play::silent_rule> &rule = room.game.rule_for_silent();
		if (rule && room.committed_by && *room.committed_by + rule->seconds <= now)
			for (std::string &line : room.game.silent_lines_due())
				due.emplace_back(id, std::move(line));
	}
	std::size_t taken = 0;
	for (const auto &[id, line] : due)
		if (take(id, line, true).text == "taken")
			++taken;
	return taken;
}

void rooms::take_notice(const line_notice &notice, open_room &room)
{
	const std::size_t held = room.game.lines().size();
	// A line the room holds already; news of it came after a read that
	// brought it.
	if (notice.line && notice.number < held)
		return;
	// The next line, as the server that stored it tells it, is judged
	// like any stored line, and saves a read of the table; a line after a
	// gap (a notice that overtook another), or one these rules refuse, is
	// read from the table, which is the truth.
	if (notice.line && notice.number == held) {
		const judgement judged = room.game.judge_stored(notice.line->text);
		if (judged.how == verdict::taken) {
			record(room, judged, notice.line->taken);
			tell(room, held, room.game.lines().back());
			return;
		}
	}
	catch_up(notice.room, room);
}

void rooms::tell(const open_room &room, std::size_t number, const std::string &line)
{
	// One message for all of them.  A listener may stop listening while
	// it is told, and so be erased: the tokens are taken first, and each
	// is looked for again before it is told.
	const message told = std::make_shared<const std::string>(std::to_string(number) + " " + line);
	std::vector<std::uint64_t> tokens;
	tokens.reserve(room.listeners.size());
	for (const auto &[token, heard] : room.listeners)
		tokens.push_back(token);
	for (const std::uint64_t token : tokens)
		if (const auto found = room.listeners.find(token); found != room.listeners.end())
			found->second(told);
}

void rooms::take_changes()
{
	// Reading the lines may bring news of more.
	for (std::vector<line_notice> heard = store_.notices(); !heard.empty(); heard = store_.notices())
		for (const line_notice &notice : heard)
			if (const auto found = open_.find(notice.room); found != open_.end())
				take_notice(notice, found->second);
}

bool rooms::exists(const std::string &id)
{
	const bool found = load(id, false) != nullptr;
	take_changes();
	return found;
}

std::size_t rooms::catch_up_listened()
{
	if (store_.changes_descriptor() < 0)
		return 0;
	std::vector<std::pair<std::string, std::size_t>> held;
	for (const auto &[id, room] : open_)
		if (!room.listeners.empty())
			held.emplace_back(id, room.game.lines().size());
	std::size_t told = 0;
	try {
		for (const std::string &id : store_.rooms_behind(held))
			if (const auto found = open_.find(id); found != open_.end())
				told += catch_up(id, found->second);
		take_changes();
	} catch (const store_error &error) {
		if (error.why() != store_error::kind::busy && error.why() != store_error::kind::full)
			throw;
	}
	return told;
}

std::optional<std::uint64_t> rooms::listen(const std::string &id, std::size_t from, listener heard)
{
	// The rooms held here hear of other servers' lines by themselves, so
	// that a page connecting costs no read of a room held already.
	open_room *room = load(id, false);
	if (room == nullptr)
		return std::nullopt;
	const std::vector<std::string> &lines = room->game.lines();
	for (std::size_t number = from; number < lines.size(); ++number)
		heard(std::make_shared<const std::string>(std::to_string(number) + " " + lines[number]));
	const std::uint64_t token = next_token_++;
	room->listeners.emplace(token, std::move(heard));
	// A room somebody listens to is no longer the cache's to let go.
	if (room->idle) {
		idle_.erase(*room->idle);
		room->idle.reset();
	}
	take_changes();
	return token;
}

void rooms::stop(const std::string &id, std::uint64_t token)
{
	const auto found = open_.find(id);
	if (found == open_.end())
		return;
	found->second.listeners.erase(token);
	// A room nobody listens to joins the cache, and is read back from the
	// store when needed once the cache has let it go.
	rest(found->second, id);
}

std::size_t rooms::expire()
{
	const std::int64_t before = today() - room_lifetime;
	for (auto room = open_.begin(); room != open_.end();) {
		const auto next = std::next(room);
		if (room->second.created <= before && room->second.listeners.empty())
			forget(room);
		room = next;
	}
	const std::size_t gone = store_.expire(before, limit_.expire_batch);
	// Counted again now and then, since other servers on the same store
	// open and expire rooms too; a count the store is too busy for waits
	// for the next sweep, and the rooms gone are not counted as kept.
	try {
		const std::size_t counted = store_.count_rooms();
		const std::lock_guard<std::mutex> held(common_->lock);
		common_->stored = counted;
	} catch (const store_error &error) {
		if (error.why() == store_error::kind::failed)
			throw;
		const std::lock_guard<std::mutex> held(common_->lock);
		if (common_->stored)
			*common_->stored -= std::min(*common_->stored, gone);
	}
	return gone;
}

} // namespace room
