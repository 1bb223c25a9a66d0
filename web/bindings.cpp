// The page's way into ladder-play's draw: the arguments go in one at a time,
// as a shell would pass them, and every call answers with one JSON object.
// The page calls these through module.js, which passes strings on the heap.
// Nothing here draws, lays out or words anything; that is play's, so that
// the page shows what the terminal program writes, byte for byte.
#include <cli/cli.hpp>
#include <play/draw.hpp>
#include <play/labels.hpp>
#include <play/options.hpp>
#include <play/round.hpp>
#include <play/shape.hpp>
#include <play/words.hpp>

#include <i18n/i18n.hpp>
#include <ladder/ladder.hpp>

#include <crypto_hash_sha256.h>
#include <crypto_sign_ed25519.h>
#include <emscripten/emscripten.h>
#include <utils.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> arguments;
std::vector<std::string> reveal_lines;

// The answer to the last call, one JSON object, kept until the next call
// so that the page reads it through a pointer into it (ladder_reply()).
std::string reply;

// libsodium reads and writes bytes as unsigned chars, which may alias chars.
const unsigned char *bytes_of(std::string_view text)
{
	// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
	return reinterpret_cast<const unsigned char *>(text.data());
}

// The words draw's SHA-256 and Ed25519: libsodium's, built in, where the
// terminal uses libcrypto's SHA-256 and the system's libsodium.
play::sha256_digest sodium_sha256(std::string_view bytes)
{
	play::sha256_digest digest{};
	crypto_hash_sha256(digest.data(), bytes_of(bytes), bytes.size());
	return digest;
}

// The key pair of a seed; the secret half is wiped by the caller.
using secret_key = std::array<unsigned char, crypto_sign_ed25519_SECRETKEYBYTES>;

play::public_key sodium_key_of(const play::signing_seed &seed)
{
	play::public_key key{};
	secret_key secret{};
	crypto_sign_ed25519_seed_keypair(key.data(), secret.data(), seed.data());
	sodium_memzero(secret.data(), secret.size());
	return key;
}

play::signature_bytes sodium_sign(const play::signing_seed &seed, std::string_view message)
{
	play::public_key key{};
	secret_key secret{};
	crypto_sign_ed25519_seed_keypair(key.data(), secret.data(), seed.data());
	play::signature_bytes made{};
	crypto_sign_ed25519_detached(made.data(), nullptr, bytes_of(message), message.size(), secret.data());
	sodium_memzero(secret.data(), secret.size());
	return made;
}

bool sodium_verify(const play::public_key &key, const play::signature_bytes &signed_by, std::string_view message)
{
	return crypto_sign_ed25519_verify_detached(signed_by.data(), bytes_of(message), message.size(), key.data()) ==
	       0;
}

const play::cryptography sodium{sodium_sha256, sodium_key_of, sodium_sign, sodium_verify};

// A text as a JSON string, for the replies the page parses: every byte as
// it is but the quote, the backslash and the control characters.
std::string json_string(std::string_view text)
{
	std::string out = "\"";
	for (const char c : text) {
		const auto byte = static_cast<unsigned char>(c);
		if (c == '"' || c == '\\')
			out.append(1, '\\').append(1, c);
		else if (byte < 0x20) {
			static constexpr std::string_view hex = "0123456789abcdef";
			out.append("\\u00").append(1, hex[byte >> 4U]).append(1, hex[byte & 15U]);
		} else
			out += c;
	}
	return out + '"';
}

// A JSON object of string members, in the order given.
std::string json_object(std::initializer_list<std::pair<std::string_view, std::string_view>> members)
{
	std::string out = "{";
	for (const auto &[key, value] : members) {
		if (out.size() > 1)
			out += ',';
		out += json_string(key) + ':' + json_string(value);
	}
	return out + '}';
}

// A JSON list of strings.
std::string json_list(const std::vector<std::string> &items)
{
	std::string out = "[";
	for (const std::string &item : items)
		out += (out.size() > 1 ? "," : "") + json_string(item);
	return out + ']';
}

const char *json_bool(bool value)
{
	return value ? "true" : "false";
}

// Why a call refuses what it was given, and the field that is about
// ("names", "rows"... or "").
struct refusal {
	std::string error;
	std::string about;
};

// A refusal as a reply: {"error", "about"}, and "why" where the call says
// what stands in the way.
std::string refusal_json(const refusal &refused, std::string_view why = {})
{
	if (why.empty())
		return json_object({{"error", refused.error}, {"about", refused.about}});
	return json_object({{"error", refused.error}, {"about", refused.about}, {"why", why}});
}

// The rows of a drawn ladder: a number a row, whose bit p is set when a
// rung joins post p to post p + 1.  A row of at most 49 rungs fits a
// JavaScript number exactly.
std::string rungs_json(const play::shaped_ladder &drawn)
{
	std::string out = "[";
	for (const play::row_rungs row : drawn.rows)
		out += (out.size() > 1 ? "," : "") + std::to_string(row);
	return out + ']';
}

// Where each path is, from the top and below each row: a list per path,
// traced by the core as for the terminal's picture, so that the page only
// draws what it is given.
std::string routes_json(const play::shaped_ladder &drawn)
{
	const auto posts = static_cast<std::size_t>(drawn.posts);
	std::vector<std::string> routes(posts);
	std::vector<int> post_of(posts);
	for (std::size_t path = 0; path < posts; ++path) {
		post_of[path] = static_cast<int>(path);
		routes[path] = "[" + std::to_string(path);
	}
	const auto record = [&routes](int, const std::vector<int> &where) {
		for (std::size_t path = 0; path < where.size(); ++path)
			routes[path] += "," + std::to_string(where[path]);
	};
	ladder::follow_paths(post_of, static_cast<int>(drawn.rows.size()), play::rung_crossing(drawn.rows), record);
	std::string out = "[";
	for (const std::string &route : routes)
		out += (out.size() > 1 ? "," : "") + route + ']';
	return out + ']';
}

// The table of odds as --odds sets it out: a list per name, in per cent
// of the outcome under each post, rounded as the table rounds them.
std::string odds_json(const play::odds_table &odds)
{
	std::string out = "[";
	for (int start = 0; start < odds.posts; ++start) {
		out += start > 0 ? ",[" : "[";
		for (int end = 0; end < odds.posts; ++end)
			cli::append(out, "%s%.2f", end > 0 ? "," : "", odds.at(start, end) * 100);
		out += ']';
	}
	return out + ']';
}

// The names, then the outcomes, as the picture shows them: each
// {"columns": the columns it takes on a terminal, "shown": the label
// shortened as the picture shortens it}.
// The results grouped as people read them (play::result_groups): each
// outcome, as the record spells it, with its names.
std::string groups_json(const play::draw_record &draw)
{
	std::string out = "[";
	for (const play::result_group &group : play::result_groups(draw))
		out += std::string(out.size() > 1 ? "," : "") + "{\"outcome\":" + json_string(group.outcome) +
		       ",\"names\":" + json_list(group.names) + '}';
	return out + ']';
}

std::string labels_json(const play::draw_record &draw)
{
	std::string out = "[";
	const std::vector<std::string> outcomes = play::as_shown(draw.outcomes, draw.winners_preset);
	for (const auto *labels : {&draw.names, &outcomes})
		for (const std::string &label : *labels) {
			const std::string shown = play::shorten(label, play::label_cap, play::box_glyphs.ellipsis,
			                                        play::box_glyphs.ellipsis_width);
			out += std::string(out.size() > 1 ? "," : "") +
			       "{\"columns\":" + std::to_string(play::label_width(shown)) +
			       ",\"shown\":" + json_string(shown) + '}';
		}
	return out + ']';
}

// The room of a statement, its lines judged and recorded in their order by
// the room's own rules (play::round), as its server took them: a line the
// rules would not take (another round's, talk pasted from a chat, a second
// commitment in a name) counts for nothing.  A reveal the rules refuse is
// noted for its player all the same: a server that relays one broke the
// rules, and the page's check of every line says how.
struct judged_room {
	play::round room;
	std::vector<bool> refused_reveal;
};

std::optional<judged_room> room_of(const std::string &statement, const std::vector<std::string> &lines)
{
	play::checked_statement checked = play::check_statement(statement);
	if (!checked.error.empty())
		return std::nullopt;
	const std::vector<std::string> names = checked.parts.names;
	const std::size_t players = names.size();
	std::optional<judged_room> judged =
	        judged_room{play::round(statement, std::move(checked.parts), sodium), std::vector<bool>(players)};
	for (const std::string &line : lines) {
		const play::judgement one = judged->room.judge_stored(line);
		// A refusal does not say what kind of line it refused.
		if (one.how == play::verdict::refused &&
		    play::read_posted_line(line, names).what == play::posted_line::kind::reveal)
			judged->refused_reveal[one.who] = true;
		judged->room.record(one);
	}
	return judged;
}

// Reads the arguments as ladder-play reads its command line, with the
// pasted chat lines for --reveals; returns the refusal, if they are refused.
std::optional<refusal> read_arguments(play::options &opts)
{
	std::vector<char *> argv;
	argv.reserve(arguments.size() + 1);
	for (std::string &argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);
	play::parsed_options parsed = play::parse_options(static_cast<int>(arguments.size()), argv.data());
	if (!parsed.error.empty())
		return refusal{std::move(parsed.error), play::fault_name(parsed.about)};
	opts = std::move(parsed.opts);
	opts.reveal_lines = reveal_lines;
	return std::nullopt;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void ladder_clear_arguments()
{
	arguments.assign(1, "ladder-play");
	reveal_lines.clear();
}

EMSCRIPTEN_KEEPALIVE void ladder_add_argument(const char *argument)
{
	arguments.emplace_back(argument);
}

// A line pasted from a chat, for a draw with --reveals=-.
EMSCRIPTEN_KEEPALIVE void ladder_add_reveal_line(const char *line)
{
	reveal_lines.emplace_back(line);
}

// The page's language: the translations of the catalogue's messages, one
// at a time, that the page's build read out of it; none is English.
EMSCRIPTEN_KEEPALIVE void ladder_clear_translations()
{
	i18n::clear_translations();
}

EMSCRIPTEN_KEEPALIVE void ladder_add_translation(const char *message, const char *translation)
{
	i18n::add_translation(message, translation);
}

// Composes the draw the arguments ask for: {"text": what the pipe gets,
// "notes": what a chat's check left out, a line each}, and for a draw,
// "record" (the --json object), "rungs", "routes", "labels", and the
// lines that end the text, "fairness" and "audit" (a words draw's words
// and the audit line); for --odds "odds", the table's; or the refusal.  Returns 0 when it is drawn, 2 when the input is
// refused and 1 when a chat's reveals do not hold, as ladder-play's exit status would be.
EMSCRIPTEN_KEEPALIVE int ladder_compose()
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 2;
	}
	// The module has no clock: a draw by the time is given its time, or it
	// would silently draw as at 1970.
	if (opts.what == play::action::play && !opts.words_draw() && !opts.at) {
		reply = refusal_json(
		        {"no time given: a draw by the clock needs --at, since the page reads the clock itself", ""});
		return 2;
	}
	const play::composed_draw draw = play::compose_draw(opts, opts.at.value_or(0), sodium);
	if (!draw.error.empty()) {
		reply = refusal_json({draw.error, play::fault_name(draw.about)});
		return draw.status;
	}
	reply = "{\"text\":" + json_string(draw.text) + ",\"notes\":" + json_list(draw.notes);
	if (draw.record) {
		std::string record = play::json_text(*draw.record);
		while (!record.empty() && record.back() == '\n')
			record.pop_back();
		reply += ",\"record\":" + record + ",\"rungs\":" + rungs_json(draw.record->drawn) +
		         ",\"routes\":" + routes_json(draw.record->drawn) + ",\"labels\":" + labels_json(*draw.record) +
		         ",\"groups\":" + groups_json(*draw.record) +
		         ",\"fairness\":" + json_string(draw.fairness_text()) +
		         ",\"audit\":" + json_string(play::audit_line(*draw.record));
	}
	if (draw.odds)
		reply += ",\"odds\":" + odds_json(*draw.odds);
	reply += '}';
	return 0;
}

// A player's commitment to the draw the arguments describe, as
// ladder-play --commit makes it, read by ladder_reply() as JSON: the commit
// line to post ("commit"), the secret line to keep ("secret"), and the
// commitment and the public key that the commit line carries and the
// statement's digest, which the page keeps with the secret so that it
// reveals it only against the one statement and the one commitment; or
// {"error": why}.  The salt and the signing seed come from the browser's
// crypto.getRandomValues.  Returns 0, or 2.
EMSCRIPTEN_KEEPALIVE int ladder_commit(const char *name, const char *salt, const char *seed, const char *word)
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 2;
	}
	const play::composed_statement statement = play::commitment_statement(opts, name);
	const play::composed_statement lines =
	        statement.error.empty() ? play::compose_commitment(statement.text, name, salt, seed, word, sodium)
	                                : statement;
	if (!lines.error.empty()) {
		reply = json_object({{"error", lines.error}});
		return 2;
	}
	const std::string commit = lines.text.substr(0, lines.text.find('\n'));
	const std::string secret = lines.text.substr(commit.size() + 1, lines.text.size() - commit.size() - 2);
	std::vector<std::string> names;
	for (const std::string &each : opts.names)
		names.push_back(play::composed(each));
	const play::posted_line read = play::read_posted_line(commit, names);
	reply = json_object({{"commit", commit},
	                     {"secret", secret},
	                     {"commitment", read.commitment},
	                     {"key", read.key},
	                     {"digest", play::hex_text(sodium_sha256(statement.text))}});
	return 0;
}

// The signed reveal line of the secret line given, against the commitments
// among the lines added with ladder_add_reveal_line() (a room's, or those
// pasted from a chat), read by ladder_reply() as JSON: {"reveal": line,
// "set": the fingerprint it is signed against}, or {"error": why, "why":
// what stands in the way}: "taken" when the first commitment in the
// player's name is not the one their secret made (someone else committed
// in that name), "waiting" when a name has not committed yet, "refused"
// for anything else (the secret is for another setup, the lines hold two
// commitments from one name).  The secret's own commitment is asked before
// anyone's missing one, so that a page says at once that its name was
// taken.  Returns 0, or 1.
EMSCRIPTEN_KEEPALIVE int ladder_reveal(const char *secret)
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused, "refused");
		return 1;
	}
	const play::composed_statement statement = play::compose_statement(opts);
	if (!statement.error.empty()) {
		reply = json_object({{"error", statement.error}, {"why", "refused"}});
		return 1;
	}
	std::vector<std::string> names;
	for (const std::string &each : opts.names)
		names.push_back(play::composed(each));
	const std::string digest = play::hex_text(sodium_sha256(statement.text));
	const std::string tag(play::statement_tag(digest));
	std::vector<std::string> lines{secret};
	lines.insert(lines.end(), reveal_lines.begin(), reveal_lines.end());
	// The commitment that counts in each name, as the room's rules count
	// it: the first, unless its player withdrew it.
	const std::optional<judged_room> judged = room_of(statement.text, reveal_lines);
	if (!judged) {
		reply = json_object({{"error", "not a statement of a words draw"}, {"why", "refused"}});
		return 1;
	}
	const play::round &room = judged->room;
	const std::vector<play::round::player> &players = room.players();
	if (const std::optional<play::kept_secret> kept = play::read_secret_line(secret, names);
	    kept && kept->tag == tag && players[kept->who].commitment) {
		const play::composed_statement mine = play::compose_commitment(
		        statement.text, names[kept->who], kept->salt, kept->seed, kept->word, sodium);
		const play::posted_line made = play::read_posted_line(mine.text.substr(0, mine.text.find('\n')), names);
		if (!mine.error.empty() || made.commitment != *players[kept->who].commitment ||
		    made.key != players[kept->who].key) {
			reply = json_object({{"error", "someone else has committed in this name"}, {"why", "taken"}});
			return 1;
		}
	}
	const bool waiting = !room.everyone_committed();
	const play::composed_statement line = play::compose_reveal(statement.text, names, lines, sodium);
	if (!line.error.empty()) {
		reply = json_object({{"error", line.error}, {"why", waiting ? "waiting" : "refused"}});
		return 1;
	}
	// The line ends "SET SIGNATURE WORD" after the name and salt: the set
	// is the one reveal_message() signed.
	const play::posted_line read = play::read_posted_line(line.text, names);
	reply = json_object({{"reveal", line.text.substr(0, line.text.size() - 1)}, {"set", read.set}});
	return 0;
}

// The statement of the words draw the arguments describe, so that the
// page can refuse a setup before it asks anyone for a word: {"statement"},
// or the refusal.  Returns 0, or 2.
EMSCRIPTEN_KEEPALIVE int ladder_statement()
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 2;
	}
	const play::composed_statement statement = play::compose_statement(opts);
	if (!statement.error.empty()) {
		reply = refusal_json({statement.error, play::fault_name(statement.about)});
		return 2;
	}
	reply = json_object({{"statement", statement.text}});
	return 0;
}

// The draw a room's statement describes, as the page's query: {"query":
// [[key, value]...]}: rows, shuffle, round, the rule for silent players
// (silent, deadline in minutes), each outcome (or winners, their number,
// for the winners preset's) and each name, the outcomes padded with "-"
// left off as a person would type them; or the refusal.  Returns 0, or 2
// when the text is no statement.
EMSCRIPTEN_KEEPALIVE int ladder_statement_query(const char *text)
{
	std::optional<play::statement_parts> parts = play::read_statement(text);
	if (!parts) {
		reply = refusal_json({"not a statement of a words draw", ""});
		return 2;
	}
	while (!parts->outcomes.empty() && parts->outcomes.back() == "-")
		parts->outcomes.pop_back();
	std::string pairs;
	const auto add = [&pairs](std::string_view key, std::string_view value) {
		pairs += (pairs.empty() ? "[" : ",[") + json_string(key) + "," + json_string(value) + "]";
	};
	add("rows", std::to_string(parts->rows));
	if (parts->shuffled)
		add("shuffle", "");
	if (!parts->round.empty())
		add("round", parts->round);
	if (parts->silent) {
		add("silent", parts->silent->outcome);
		add("deadline", std::to_string(parts->silent->seconds / 60));
	}
	// Outcomes that are all "winner", fewer than the names, are what the
	// winners preset writes, and read back as the preset: the statement is
	// the same, and the page then shows "winner" in the reader's language,
	// as it does for the draw that made it.
	const bool winners = !parts->outcomes.empty() && parts->outcomes.size() < parts->names.size() &&
	                     std::all_of(parts->outcomes.begin(), parts->outcomes.end(),
	                                 [](const std::string &outcome) { return outcome == play::winner_outcome; });
	if (winners)
		add("winners", std::to_string(parts->outcomes.size()));
	else
		for (const std::string &outcome : parts->outcomes)
			add("outcome", outcome);
	for (const std::string &name : parts->names)
		add("name", name);
	reply = "{\"query\":[" + pairs + "]}";
	return 0;
}

// Where each player of the draw the arguments describe stands among the
// lines added with ladder_add_reveal_line(), by the room's own rules
// (play::round), read by ladder_reply() as JSON: "players", a member a name
// in order, {"name", "commitment" (the one that counts now, or ""), "key",
// "revealed", "silent"}; "committed", whether every name has committed
// (then nobody may withdraw, and the pages reveal); "settled", whether
// every player has revealed or been closed by the deadline, so that the
// lines draw; "complete", whether every player has besides posted a reveal
// at all, the rules' or not, so that the page checks every line and says
// what is wrong with them; and the statement's rule for silent players, "deadline" (its
// seconds, as text) and "outcome", or none.  Returns 0, or 2 with
// {"error"}.
EMSCRIPTEN_KEEPALIVE int ladder_standings()
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 2;
	}
	const play::composed_statement statement = play::compose_statement(opts);
	const std::optional<judged_room> judged =
	        statement.error.empty() ? room_of(statement.text, reveal_lines) : std::nullopt;
	if (!judged) {
		reply = json_object(
		        {{"error", statement.error.empty() ? "not a statement of a words draw" : statement.error}});
		return 2;
	}
	const play::round &room = judged->room;
	const std::vector<play::round::player> &players = room.players();
	const std::optional<play::statement_parts> parts = play::read_statement(statement.text);
	std::string list;
	bool settled = true;
	bool complete = true;
	for (std::size_t i = 0; i < players.size(); ++i) {
		const play::round::player &one = players[i];
		settled = settled && (one.revealed || one.silent);
		complete = complete && (one.revealed || one.silent || judged->refused_reveal[i]);
		list += std::string(i > 0 ? "," : "") + "{\"name\":" + json_string(parts->names[i]) +
		        ",\"commitment\":" + json_string(one.commitment.value_or("")) +
		        ",\"key\":" + json_string(one.key) + ",\"revealed\":" + json_bool(one.revealed) +
		        ",\"silent\":" + json_bool(one.silent) + "}";
	}
	reply = "{\"players\":[" + list + "],\"committed\":" + json_bool(room.everyone_committed()) +
	        ",\"settled\":" + json_bool(settled) + ",\"complete\":" + json_bool(complete);
	if (const std::optional<play::silent_rule> &rule = room.rule_for_silent())
		reply += ",\"deadline\":" + json_string(std::to_string(rule->seconds)) +
		         ",\"outcome\":" + json_string(rule->outcome);
	reply += '}';
	return 0;
}

// The line that takes back the player's commitment, made from the secret
// line given against the lines added with ladder_add_reveal_line(), as
// ladder-play --withdraw makes it, read by ladder_reply() as JSON:
// {"withdraw": line}, or {"error": why}.  Returns 0, or 1.
EMSCRIPTEN_KEEPALIVE int ladder_withdraw(const char *secret)
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 1;
	}
	const play::composed_statement statement = play::compose_statement(opts);
	std::vector<std::string> lines{secret};
	lines.insert(lines.end(), reveal_lines.begin(), reveal_lines.end());
	const play::composed_statement line =
	        statement.error.empty() ? play::compose_withdrawal(statement.text, opts.names, lines, sodium)
	                                : statement;
	if (!line.error.empty()) {
		reply = json_object({{"error", line.error}});
		return 1;
	}
	reply = json_object({{"withdraw", line.text.substr(0, line.text.size() - 1)}});
	return 0;
}

// The outcomes a rule for silent players may give, for the draw the
// arguments describe (each once, in the statement's order, "-" among
// them), and the one a player least wants, which the host's form offers
// first: the blank among winners, the last place of an order, and
// otherwise the first outcome typed among blanks (the one that pays), or
// the last of outcomes that are all typed.  Read by ladder_reply() as JSON
// {"outcomes": [...], "worst": outcome}, or {"error"}.  Returns 0, or 2.
EMSCRIPTEN_KEEPALIVE int ladder_silent_choices()
{
	play::options opts;
	if (const std::optional<refusal> refused = read_arguments(opts)) {
		reply = refusal_json(*refused);
		return 2;
	}
	opts.silent.reset();
	const play::composed_statement statement = play::compose_statement(opts);
	const std::optional<play::statement_parts> parts =
	        statement.error.empty() ? play::read_statement(statement.text) : std::nullopt;
	if (!parts) {
		reply = json_object({{"error", statement.error}});
		return 2;
	}
	std::vector<std::string> outcomes;
	for (const std::string &outcome : parts->outcomes)
		if (std::find(outcomes.begin(), outcomes.end(), outcome) == outcomes.end())
			outcomes.push_back(outcome);
	const auto typed =
	        std::find_if(outcomes.begin(), outcomes.end(), [](const std::string &one) { return one != "-"; });
	const bool blanks = std::find(outcomes.begin(), outcomes.end(), "-") != outcomes.end();
	std::string worst = outcomes.back();
	if (opts.winners > 0)
		worst = "-";
	else if (!opts.order && blanks && typed != outcomes.end())
		worst = *typed;
	reply = "{\"outcomes\":" + json_list(outcomes) + ",\"worst\":" + json_string(worst) + "}";
	return 0;
}

// The reply of the last call, one JSON object: the one way the page reads
// what a call answers.
EMSCRIPTEN_KEEPALIVE const char *ladder_reply()
{
	return reply.c_str();
}

// The SHA-256 of a text, in lowercase hex, for checking the page's hash
// against the standard's examples: {"hex"}.
EMSCRIPTEN_KEEPALIVE int ladder_sha256_hex(const char *text)
{
	reply = json_object({{"hex", play::hex_text(sodium_sha256(text))}});
	return 0;
}

// The Ed25519 public key of a seed (64 hex digits) and its signature over
// a text, as JSON {"key", "signature"} in lowercase hex, for checking the
// page's Ed25519 against the standard's examples.  Returns 0, or 2.
EMSCRIPTEN_KEEPALIVE int ladder_ed25519_hex(const char *seed_hex, const char *text)
{
	play::signing_seed seed{};
	if (!play::read_hex(seed_hex, seed)) {
		reply = refusal_json({"the seed must be 64 hex digits", ""});
		return 2;
	}
	reply = json_object(
	        {{"key", play::hex_text(sodium_key_of(seed))}, {"signature", play::hex_text(sodium_sign(seed, text))}});
	return 0;
}

// Why a text cannot be a word a player types or posts ("it shows
// nothing"), or an empty string, so that the page asks again at once, as
// the terminal does: {"fault"}.
EMSCRIPTEN_KEEPALIVE int ladder_word_fault(const char *text)
{
	reply = json_object({{"fault", play::word_fault(text)}});
	return 0;
}

} // extern "C"
