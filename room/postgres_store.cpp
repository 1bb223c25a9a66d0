#include "postgres_store.hpp"

#include <cli/cli.hpp>

#include <libpq-fe.h>

#include <array>
#include <cstring>
#include <memory>
#include <string_view>

namespace room {

namespace {

// The schema's versions, each the statements that reach it from the one
// before; the version reached is kept in ladder_schema, so that servers of
// a later version can migrate the tables and those of an earlier one know
// to stop.
constexpr std::array<const char *, 3> migrations = {
        // 1: rooms and their lines.  A line's number must be the count of
        // the room's lines before it, so that lines stand in one order with
        // no gap; a reveal may be added only once every player has
        // committed, and each player commits and reveals once.
        "CREATE TABLE rooms ("
        "  id text PRIMARY KEY,"
        "  statement text NOT NULL,"
        "  players integer NOT NULL CHECK (players >= 2),"
        "  created bigint NOT NULL);"
        "CREATE INDEX rooms_by_age ON rooms (created);"
        "CREATE TABLE lines ("
        "  room text NOT NULL REFERENCES rooms (id) ON DELETE CASCADE,"
        "  number integer NOT NULL CHECK (number >= 0),"
        "  kind text NOT NULL CHECK (kind IN ('commit', 'reveal')),"
        "  player integer NOT NULL CHECK (player >= 0),"
        "  line text NOT NULL,"
        "  PRIMARY KEY (room, number));"
        "CREATE UNIQUE INDEX one_commitment_a_player ON lines (room, player) WHERE kind = 'commit';"
        "CREATE UNIQUE INDEX one_reveal_a_player ON lines (room, player) WHERE kind = 'reveal';"
        "CREATE FUNCTION ladder_line_in_order() RETURNS trigger LANGUAGE plpgsql AS $$"
        "DECLARE"
        "  seats integer;"
        "BEGIN"
        "  SELECT players INTO seats FROM rooms WHERE id = NEW.room FOR SHARE;"
        "  IF NEW.player >= seats THEN"
        "    RAISE EXCEPTION 'no such player' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  IF NEW.number <> (SELECT count(*) FROM lines WHERE room = NEW.room) THEN"
        "    RAISE EXCEPTION 'a line out of order' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  IF NEW.kind = 'reveal' AND"
        "     (SELECT count(*) FROM lines WHERE room = NEW.room AND kind = 'commit') < seats THEN"
        "    RAISE EXCEPTION 'a reveal before every commitment' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  RETURN NEW;"
        "END $$;"
        "CREATE TRIGGER line_in_order BEFORE INSERT ON lines"
        "  FOR EACH ROW EXECUTE FUNCTION ladder_line_in_order();",
        // 2: the second each line was taken (by the calendar of the server
        // that took it), so that a room read back keeps its deadline.  Lines
        // kept before take the second of the upgrade: never earlier than
        // they were taken, so that no player's time to reveal is cut short,
        // at the cost of one deadline's delay, once, for a room whose
        // commitments were all in before the upgrade.  (PostgreSQL reads
        // now(), the transaction's start, once for every row there.)  A
        // line written by hand takes the second it is written.
        "ALTER TABLE lines ADD COLUMN taken bigint NOT NULL DEFAULT extract(epoch FROM now())::bigint;",
        // 3: withdrawals.  A withdraw line takes back its player's
        // commitment in force, until every player has one, and frees the
        // name to commit again; the rules count the commitments in force,
        // as play/round.cpp does.  Each line keeps how many of its
        // player's commitments were withdrawn before it, so that a unique
        // index holds one commitment in force a player: a second
        // commitment made before a withdrawal has the count of the first.
        // No withdrawal could be kept before (the trigger refused one as a
        // reveal before every commitment), so every line kept has none
        // before it, and the kinds kept stay what they were: the wider
        // check is not run again over them.
        "ALTER TABLE lines DROP CONSTRAINT lines_kind_check,"
        "  ADD CONSTRAINT lines_kind_check CHECK (kind IN ('commit', 'reveal', 'withdraw')) NOT VALID,"
        "  ADD COLUMN withdrawn_before integer NOT NULL DEFAULT 0 CHECK (withdrawn_before >= 0);"
        "DROP INDEX one_commitment_a_player;"
        "CREATE UNIQUE INDEX one_commitment_in_force_a_player ON lines (room, player, withdrawn_before)"
        "  WHERE kind = 'commit';"
        "CREATE OR REPLACE FUNCTION ladder_line_in_order() RETURNS trigger LANGUAGE plpgsql AS $$"
        "DECLARE"
        "  seats integer;"
        "  before integer;"
        "  in_force integer;"
        "  theirs integer;"
        "BEGIN"
        "  SELECT players INTO seats FROM rooms WHERE id = NEW.room FOR SHARE;"
        "  IF NEW.player >= seats THEN"
        "    RAISE EXCEPTION 'no such player' USING ERRCODE = 'check_violation';"
        "  END IF;"
        // Each withdrawal takes back one commitment of its player.
        "  SELECT count(*),"
        "         count(*) FILTER (WHERE kind = 'commit') - count(*) FILTER (WHERE kind = 'withdraw'),"
        "         count(*) FILTER (WHERE player = NEW.player AND kind = 'commit'),"
        "         count(*) FILTER (WHERE player = NEW.player AND kind = 'withdraw')"
        "    INTO before, in_force, theirs, NEW.withdrawn_before"
        "    FROM lines WHERE room = NEW.room;"
        "  IF NEW.number <> before THEN"
        "    RAISE EXCEPTION 'a line out of order' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  IF NEW.kind = 'reveal' AND in_force < seats THEN"
        "    RAISE EXCEPTION 'a reveal before every commitment' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  IF NEW.kind = 'withdraw' AND theirs = NEW.withdrawn_before THEN"
        "    RAISE EXCEPTION 'a withdrawal of no commitment in force' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  IF NEW.kind = 'withdraw' AND in_force >= seats THEN"
        "    RAISE EXCEPTION 'a withdrawal after every commitment' USING ERRCODE = 'check_violation';"
        "  END IF;"
        "  RETURN NEW;"
        "END $$;",
};

// Returns the name lines.kind gives a line's kind.
const char *kind_name(line_kind kind)
{
	switch (kind) {
	case line_kind::commit:
		return "commit";
	case line_kind::withdraw:
		return "withdraw";
	case line_kind::reveal:
		break;
	}
	return "reveal";
}

// The channel every server listens on: "ROOM NUMBER SECOND LINE" for each
// line added.  (A line is at most 4 KiB, well within a notice's 8,000
// bytes.)
constexpr const char *channel = "ladder_room_lines";

// Reads a notice's "ROOM NUMBER SECOND LINE"; a notice of any other form
// names only its room, whose lines are then read from the table.
line_notice read_notice(std::string_view payload)
{
	line_notice notice;
	const std::size_t room_end = payload.find(' ');
	notice.room = payload.substr(0, room_end);
	if (room_end == std::string_view::npos)
		return notice;
	payload.remove_prefix(room_end + 1);
	const std::size_t number_end = payload.find(' ');
	const std::size_t second_end = payload.find(' ', number_end == std::string_view::npos ? 0 : number_end + 1);
	if (second_end == std::string_view::npos)
		return notice;
	const std::optional<std::uint64_t> number =
	        cli::parse_number(payload.substr(0, number_end), SIZE_MAX, cli::radix::decimal);
	const std::optional<std::uint64_t> second = cli::parse_number(
	        payload.substr(number_end + 1, second_end - number_end - 1), INT64_MAX, cli::radix::decimal);
	if (!number || !second)
		return notice;
	notice.number = static_cast<std::size_t>(*number);
	notice.line = kept_line{std::string(payload.substr(second_end + 1)), static_cast<std::int64_t>(*second)};
	return notice;
}

// A result, cleared however its use ends.
struct result_free {
	void operator()(PGresult *result) const noexcept { PQclear(result); }
};
using result = std::unique_ptr<PGresult, result_free>;

std::string message_of(PGconn *db)
{
	std::string text = PQerrorMessage(db);
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	const std::size_t line = text.find('\n');
	return line == std::string::npos ? text : text.substr(0, line);
}

// Runs a query with text parameters; a failure is thrown, except the
// refusals of a constraint, which come back as nothing.
result run(PGconn *db, const char *sql, std::initializer_list<std::string_view> values = {}, bool *refused = nullptr)
{
	std::array<const char *, 8> texts{};
	std::array<int, 8> lengths{};
	std::array<std::string, 8> kept;
	std::size_t at = 0;
	for (const std::string_view value : values) {
		kept.at(at) = std::string(value);
		texts.at(at) = kept.at(at).c_str();
		lengths.at(at) = static_cast<int>(value.size());
		++at;
	}
	result got(PQexecParams(db, sql, static_cast<int>(at), nullptr, texts.data(), lengths.data(), nullptr, 0));
	const ExecStatusType status = PQresultStatus(got.get());
	if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
		return got;
	// Class 23: an integrity constraint, or the trigger's check_violation.
	const char *state = PQresultErrorField(got.get(), PG_DIAG_SQLSTATE);
	const std::string_view code = state != nullptr ? state : "";
	if (refused != nullptr && code.starts_with("23")) {
		*refused = true;
		return nullptr;
	}
	// A query cancelled by statement_timeout (57014), a lock not had
	// within lock_timeout (55P03), or a transaction PostgreSQL gave up on
	// (class 40) fails this request only, and so does a full disk (53100);
	// a lost connection stops the server.
	store_error::kind why = store_error::kind::failed;
	if (PQstatus(db) == CONNECTION_OK) {
		if (code == "57014" || code == "55P03" || code.starts_with("40"))
			why = store_error::kind::busy;
		else if (code == "53100")
			why = store_error::kind::full;
	}
	throw store_error("PostgreSQL: " + message_of(db), why);
}

// Runs statements that take no parameters, several at once.
void run_script(PGconn *db, const char *sql)
{
	const result got(PQexec(db, sql));
	const ExecStatusType status = PQresultStatus(got.get());
	if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
		throw store_error("PostgreSQL: " + message_of(db));
}

} // namespace

postgres_store::postgres_store(const std::string &connection, int timeout_ms) : db_(PQconnectdb(connection.c_str()))
{
	if (PQstatus(db_) != CONNECTION_OK) {
		const std::string reason = message_of(db_);
		PQfinish(db_);
		throw store_error("cannot connect to PostgreSQL: " + reason);
	}
	// PostgreSQL's notices (a table that exists already, say) are not
	// this program's to print.
	PQsetNoticeProcessor(
	        db_, [](void *, const char *) {}, nullptr);
	try {
		// Servers starting together migrate one at a time.
		run(db_, "BEGIN");
		run(db_, "SELECT pg_advisory_xact_lock(7254819)");
		run(db_, "CREATE TABLE IF NOT EXISTS ladder_schema (version integer NOT NULL)");
		const result found = run(db_, "SELECT max(version) FROM ladder_schema");
		const std::size_t version =
		        PQgetisnull(found.get(), 0, 0) != 0 ? 0 : std::stoul(PQgetvalue(found.get(), 0, 0));
		if (version > migrations.size())
			throw store_error("the rooms' tables were made by a later version of ladder-room");
		for (std::size_t next = version; next < migrations.size(); ++next) {
			run_script(db_, migrations.at(next));
			run(db_, "INSERT INTO ladder_schema (version) VALUES ($1)", {std::to_string(next + 1)});
		}
		run(db_, "COMMIT");
		run(db_, (std::string("LISTEN ") + channel).c_str());
		// From here on no query or lock is waited for longer than the
		// timeout, so that a table locked by another session, or a slow
		// database, holds up the server's one loop for at most that long
		// and the request that needed it is answered 503.  (The migration
		// above may wait for another server's.)
		const std::string timeout = std::to_string(timeout_ms);
		run(db_, "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $1, false)",
		    {timeout});
	} catch (...) {
		PQfinish(db_);
		throw;
	}
}

postgres_store::~postgres_store()
{
	PQfinish(db_);
}

bool postgres_store::add_room(const std::string &id, const std::string &statement, std::size_t players,
                              std::int64_t created)
{
	bool refused = false;
	run(db_, "INSERT INTO rooms (id, statement, players, created) VALUES ($1, $2, $3, $4)",
	    {id, statement, std::to_string(players), std::to_string(created)}, &refused);
	return !refused;
}

std::optional<stored_room> postgres_store::find_room(const std::string &id)
{
	const result found = run(db_, "SELECT statement, created FROM rooms WHERE id = $1", {id});
	if (PQntuples(found.get()) == 0)
		return std::nullopt;
	stored_room room{PQgetvalue(found.get(), 0, 0), lines_from(id, 0), std::stoll(PQgetvalue(found.get(), 0, 1))};
	return room;
}

std::vector<kept_line> postgres_store::lines_from(const std::string &id, std::size_t from)
{
	const result found = run(db_, "SELECT line, taken FROM lines WHERE room = $1 AND number >= $2 ORDER BY number",
	                         {id, std::to_string(from)});
	std::vector<kept_line> lines;
	lines.reserve(static_cast<std::size_t>(PQntuples(found.get())));
	for (int row = 0; row < PQntuples(found.get()); ++row)
		lines.push_back({std::string(PQgetvalue(found.get(), row, 0),
		                             static_cast<std::size_t>(PQgetlength(found.get(), row, 0))),
		                 std::stoll(PQgetvalue(found.get(), row, 1))});
	return lines;
}

bool postgres_store::add_line(const std::string &id, const stored_line &line)
{
	// The line is committed on its own, flushed to disk before the poster
	// hears `taken`.  Its announcement follows in a transaction of its own
	// that does not wait for the disk: PostgreSQL holds one lock for the
	// whole database from a notifying transaction's commit until that
	// commit is done, flush included, so a notice in the line's own
	// transaction would queue every server's commits behind one flush at a
	// time.  (A transaction that only notifies writes nothing to the log
	// before its commit, and so is not flushed; synchronous_commit is
	// turned off for it all the same, so that it never waits for the
	// disk.)  A notice lost so (a crash between the two) costs only time:
	// the rooms catch up with the table at the room's next notice and
	// every few seconds (rooms::catch_up_listened).
	bool refused = false;
	run(db_, "INSERT INTO lines (room, number, kind, player, line, taken) VALUES ($1, $2, $3, $4, $5, $6)",
	    {id, std::to_string(line.number), kind_name(line.kind), std::to_string(line.player), line.text,
	     std::to_string(line.taken)},
	    &refused);
	if (refused)
		return false;
	// The line is taken whatever becomes of its notice: a notice the
	// database is too busy or too full for is one lost, and answering the
	// poster 503 would deny a line that is stored.
	try {
		run(db_, "SELECT set_config('synchronous_commit', 'off', true), pg_notify($1, $2)",
		    {channel,
		     id + ' ' + std::to_string(line.number) + ' ' + std::to_string(line.taken) + ' ' + line.text});
	} catch (const store_error &error) {
		if (error.why() == store_error::kind::failed)
			throw;
	}
	return true;
}

std::vector<std::string> postgres_store::rooms_behind(const std::vector<std::pair<std::string, std::size_t>> &held)
{
	if (held.empty())
		return {};
	// Rooms' ids are hex digits, which an array's text holds as they are.
	std::string ids = "{";
	std::string counts = "{";
	for (const auto &[id, count] : held) {
		ids += id + ',';
		counts += std::to_string(count) + ',';
	}
	ids.back() = '}';
	counts.back() = '}';
	const result found = run(db_,
	                         "SELECT held.room FROM unnest($1::text[], $2::integer[]) AS held (room, count)"
	                         " WHERE EXISTS (SELECT 1 FROM lines"
	                         "   WHERE lines.room = held.room AND lines.number >= held.count)",
	                         {ids, counts});
	std::vector<std::string> behind;
	behind.reserve(static_cast<std::size_t>(PQntuples(found.get())));
	for (int row = 0; row < PQntuples(found.get()); ++row)
		behind.emplace_back(PQgetvalue(found.get(), row, 0));
	return behind;
}

std::size_t postgres_store::expire(std::int64_t before, std::size_t most)
{
	const result gone = run(db_,
	                        "DELETE FROM rooms WHERE id IN"
	                        " (SELECT id FROM rooms WHERE created <= $1 ORDER BY created LIMIT $2)",
	                        {std::to_string(before), std::to_string(most)});
	return std::stoul(PQcmdTuples(gone.get()));
}

std::size_t postgres_store::count_rooms()
{
	const result counted = run(db_, "SELECT count(*) FROM rooms");
	return std::stoul(PQgetvalue(counted.get(), 0, 0));
}

int postgres_store::changes_descriptor() const
{
	return PQsocket(db_);
}

std::vector<line_notice> postgres_store::notices()
{
	if (PQconsumeInput(db_) == 0)
		throw store_error("PostgreSQL: " + message_of(db_));
	std::vector<line_notice> heard;
	const int self = PQbackendPID(db_);
	while (PGnotify *notice = PQnotifies(db_)) {
		// This server's own lines are in its rooms already.
		if (notice->be_pid != self)
			heard.push_back(read_notice(notice->extra));
		PQfreemem(notice);
	}
	return heard;
}

} // namespace room
