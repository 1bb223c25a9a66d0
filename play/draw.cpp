#include "draw.hpp"

#include "chances.hpp"
#include "labels.hpp"
#include "shape.hpp"

#include <cli/cli.hpp>
#include <i18n/i18n.hpp>
#include <ladder/ladder.hpp>

#include <algorithm>

namespace play {

namespace {

// A refusal and what it is about.
struct fault {
	std::string text;
	fault_about about = fault_about::nothing;
};

// What is wrong with the number of names or with any label, or nothing.
fault labels_fault(const options &opts)
{
	const int names = static_cast<int>(opts.names.size());
	if (opts.names.empty())
		return {_("no names given"), fault_about::names};
	if (names < min_posts)
		return {cli::format(_("only one name given, %s: a ladder needs %d to %d"),
		                    cli::quote(opts.names.front()).c_str(), min_posts, max_posts),
		        fault_about::names};
	if (names > max_posts)
		return {cli::format(_("%d names given: a ladder takes %d to %d"), names, min_posts, max_posts),
		        fault_about::names};
	if (std::string text = first_label_fault(opts.names, label_kind::name); !text.empty())
		return {std::move(text), fault_about::names};
	if (std::string text = first_label_fault(opts.outcomes, label_kind::outcome); !text.empty())
		return {std::move(text), fault_about::outcomes};
	if (!opts.round.empty())
		if (const std::string text = label_fault(opts.round); !text.empty())
			return {cli::format(_("invalid round %s: %s"), cli::quote(opts.round).c_str(), text.c_str()),
			        fault_about::round};
	// Nobody could tell which of two players of one name a result is for.
	for (auto name = opts.names.begin(); name != opts.names.end(); ++name)
		if (std::find(name + 1, opts.names.end(), *name) != opts.names.end())
			return {cli::format(_("two players are named %s; each needs a name of their own"),
			                    cli::quote(*name).c_str()),
			        fault_about::names};
	if (opts.winners >= names)
		return {cli::format(_("%d winners for %d names: give fewer winners than names"), opts.winners, names),
		        fault_about::outcomes};
	if (opts.outcomes.size() > opts.names.size())
		return {cli::format(_("%d outcomes for %d names: give at most one outcome per name"),
		                    static_cast<int>(opts.outcomes.size()), names),
		        fault_about::outcomes};
	return {};
}

struct rows_or_fault {
	int rows = 0;
	std::string fault;
};

// The rows to draw: --rows, the fewest fair ones for --fair, or the default.
rows_or_fault rows_to_draw(const options &opts)
{
	const int posts = static_cast<int>(opts.names.size());
	if (!opts.fair_points)
		return {opts.rows != 0 ? opts.rows : default_rows, {}};
	const int rows = fewest_fair_rows(posts, *opts.fair_points, max_rows);
	if (rows == 0)
		return {0,
		        cli::format(_("no ladder of up to %d rows puts every chance for %d names within %s points of "
		                      "fair"),
		                    max_rows, posts, cli::quote(opts.fair_text).c_str())};
	return {rows, {}};
}

// What is wrong with the words given for a words draw, or empty.  A word
// is named by its player, never quoted: it may be a secret yet.
std::string words_fault(const options &opts)
{
	if (opts.words.size() > opts.names.size())
		return cli::format(_("%d words for %d names: give one word per name"),
		                   static_cast<int>(opts.words.size()), static_cast<int>(opts.names.size()));
	for (std::size_t i = 0; i < opts.names.size(); ++i) {
		if (i >= opts.words.size())
			return cli::format(_("no word for %s"), cli::quote(opts.names[i]).c_str());
		// Under a rule for silent players, an empty word is a player who
		// stayed silent past the deadline, as the audit line gives it.
		if (opts.silent && opts.words[i].empty())
			continue;
		if (const std::string fault = label_fault(opts.words[i]); !fault.empty())
			return cli::format(_("invalid word for %s: %s"), cli::quote(opts.names[i]).c_str(),
			                   fault.c_str());
	}
	return {};
}

// The shape of the ladder the options ask for, settled: its rows and its
// outcomes padded to one per name, or why there is none.
struct settled_shape {
	std::string error;
	fault_about about = fault_about::nothing;
	int rows = 0;
	std::vector<std::string> outcomes;
	std::optional<silent_rule> silent;
};

// The default deadline after the last commitment, in minutes.
constexpr int default_deadline_minutes = 10;

settled_shape settle_shape(const options &opts)
{
	settled_shape shape;
	if (fault found = labels_fault(opts); !found.text.empty()) {
		shape.error = std::move(found.text);
		shape.about = found.about;
		return shape;
	}
	const rows_or_fault rows = rows_to_draw(opts);
	if (shape.error = rows.fault; !shape.error.empty()) {
		shape.about = fault_about::fairness;
		return shape;
	}
	shape.rows = rows.rows;
	shape.outcomes = pad_outcomes(opts.outcomes, opts.names.size());
	if (opts.silent) {
		if (std::find(shape.outcomes.begin(), shape.outcomes.end(), *opts.silent) == shape.outcomes.end()) {
			shape.error = cli::format(_("--silent names %s, which is not one of the outcomes"),
			                          cli::quote(*opts.silent).c_str());
			shape.about = fault_about::outcomes;
		} else {
			shape.silent = silent_rule{
			        (opts.deadline_minutes != 0 ? opts.deadline_minutes : default_deadline_minutes) * 60,
			        *opts.silent};
		}
	} else if (opts.deadline_minutes != 0) {
		shape.error = _("--deadline is the time a silent player has: give what they take with --silent");
	}
	return shape;
}

// Gives a words draw its words, their hash and its seed; returns why it
// cannot be drawn, with its exit status, or an empty string.
std::string seed_from_words(const options &opts, const std::string &statement, const cryptography &crypto,
                            draw_record &draw, int &status, std::vector<std::string> &notes)
{
	const sha256_function sha256 = crypto.sha256;
	status = 2;
	if (opts.reveals_file) {
		checked_reveals checked = check_reveals(opts.reveal_lines, opts.names, statement, crypto);
		notes = std::move(checked.notes);
		if (!checked.error.empty()) {
			status = 1;
			return checked.error;
		}
		for (const pledge &pledged : checked.pledges)
			draw.words.push_back(pledged.word);
		draw.pledges = std::move(checked.pledges);
	} else {
		if (std::string fault = words_fault(opts); !fault.empty())
			return fault;
		draw.words = opts.words;
	}
	const sha256_digest digest = sha256(words_text(statement, draw.words));
	draw.words_sha256 = hex_text(digest);
	draw.seed = seed_from_digest(digest);
	return {};
}

// The options with every name, outcome and word composed (NFC), as typed
// on most keyboards, so that a label typed on one device is the same label
// typed on another.  The reveal lines are composed as they are read.
options composed_options(const options &given)
{
	options opts = given;
	for (std::vector<std::string> *labels : {&opts.names, &opts.outcomes, &opts.words})
		for (std::string &label : *labels)
			label = composed(label);
	if (opts.commit_name)
		opts.commit_name = composed(*opts.commit_name);
	opts.round = composed(opts.round);
	// The presets are outcomes given in full, so that the statement and
	// the command that draws it again name them plainly.  They are assigned,
	// not appended, so that options composed twice come out the same.
	if (opts.winners > 0)
		opts.outcomes.assign(static_cast<std::size_t>(opts.winners), winner_outcome);
	if (opts.order) {
		opts.outcomes.clear();
		for (std::size_t place = 1; place <= opts.names.size(); ++place)
			opts.outcomes.push_back(std::to_string(place));
	}
	return opts;
}

} // namespace

// Built by appending: GCC 12 warns wrongly (-Wrestrict) about a string
// literal added to a temporary string once it inlines the copy.
std::string composed_draw::after_picture(const palette &colours) const
{
	std::string lines = "\n";
	lines += results_text(*record, colours);
	lines += '\n';
	lines += fairness_text();
	lines += audit_line(*record);
	return lines;
}

std::string composed_draw::fairness_text() const
{
	return record->shuffled ? placed_fairness_line(record->drawn.posts, record->chances, record->winners_preset)
	                        : fairness_line(record->drawn.posts, record->rows, record->odds, record->fair_rows,
	                                        record->chances, record->winners_preset);
}

composed_statement compose_statement(const options &given)
{
	const options opts = composed_options(given);
	settled_shape shape = settle_shape(opts);
	if (!shape.error.empty())
		return {std::move(shape.error), {}, shape.about};
	return {{}, statement_text(shape.rows, opts.names, shape.outcomes, opts.shuffle, opts.round, shape.silent)};
}

composed_statement commitment_statement(const options &given, const std::string &name)
{
	composed_statement statement = compose_statement(given);
	const options opts = composed_options(given);
	if (statement.error.empty() &&
	    std::find(opts.names.begin(), opts.names.end(), composed(name)) == opts.names.end())
		return {cli::format(_("cannot commit for %s: it is not one of the names"), cli::quote(name).c_str()),
		        {}};
	return statement;
}

composed_statement compose_commitment(const std::string &statement, const std::string &given_name,
                                      const std::string &salt, const std::string &seed, const std::string &given_word,
                                      const cryptography &crypto)
{
	const std::string name = composed(given_name);
	const std::string word = composed(given_word);
	if (const std::string fault = word_fault(word); !fault.empty())
		return {cli::format(_("invalid word for %s: %s"), cli::quote(name).c_str(), fault.c_str()), {}};
	signing_seed made{};
	if (!read_hex(seed, made))
		return {"the signing seed must be 64 hex digits", {}};
	const std::string key = hex_text(crypto.key_of(made));
	const std::string digest = hex_text(crypto.sha256(statement));
	const std::string commitment = hex_text(crypto.sha256(commitment_text(digest, name, salt, word, key)));
	const std::string tag(statement_tag(digest));
	return {{},
	        "commit:" + tag + " " + name + " " + commitment + " " + key + "\n" +
	                secret_line(tag, name, salt, seed, word) + "\n"};
}

namespace {

// The player's secret among the lines, with the commitment and key it made,
// or why there is none for this statement.
struct own_part {
	std::string error;
	std::vector<std::string> names; // composed
	std::string digest;
	kept_secret kept;
	signing_seed seed{};
	std::string key;
	std::string commitment;
};

own_part find_own_part(const std::string &statement, const std::vector<std::string> &given_names,
                       const std::vector<std::string> &lines, const cryptography &crypto)
{
	own_part part;
	for (const std::string &name : given_names)
		part.names.push_back(composed(name));
	part.digest = hex_text(crypto.sha256(statement));
	std::optional<kept_secret> kept;
	for (auto line = lines.begin(); line != lines.end() && !kept; ++line)
		kept = read_secret_line(*line, part.names);
	if (!kept) {
		part.error = _("no secret line of one of the names (\"secret:TAG NAME SALT SEED WORD\"), as --commit "
		               "writes it");
		return part;
	}
	part.kept = *kept;
	const std::string &name = part.names[kept->who];
	if (kept->tag != statement_tag(part.digest)) {
		part.error = cli::format(_("the secret line of %s is for another setup (other names, outcomes, rows or "
		                           "round)"),
		                         cli::quote(name).c_str());
		return part;
	}
	(void)read_hex(kept->seed, part.seed);
	part.key = hex_text(crypto.key_of(part.seed));
	part.commitment = hex_text(crypto.sha256(commitment_text(part.digest, name, kept->salt, kept->word, part.key)));
	return part;
}

} // namespace

composed_statement compose_reveal(const std::string &statement, const std::vector<std::string> &given_names,
                                  const std::vector<std::string> &lines, const cryptography &crypto)
{
	const own_part part = find_own_part(statement, given_names, lines, crypto);
	if (!part.error.empty())
		return {part.error, {}};
	const std::string &name = part.names[part.kept.who];
	const commitment_set set = find_commitment_set(lines, part.names, part.digest, crypto);
	if (!set.error.empty())
		return {set.error, {}};
	// A commitment in this name that the secret did not make is someone
	// else's: revealing against it would open nothing, and would give the
	// word away.
	if (set.commitments[part.kept.who] != part.commitment || set.keys[part.kept.who] != part.key)
		return {cli::format(_("the commitment from %s among these lines is not the one this secret made: "
		                      "someone else has committed in that name"),
		                    cli::quote(name).c_str()),
		        {}};
	const std::string signed_with = hex_text(crypto.sign(
	        part.seed, reveal_message(part.digest, name, set.fingerprint, part.kept.salt, part.kept.word)));
	return {{},
	        "reveal:" + part.kept.tag + " " + name + " " + part.kept.salt + " " + set.fingerprint + " " +
	                signed_with + " " + part.kept.word + "\n"};
}

composed_statement compose_withdrawal(const std::string &statement, const std::vector<std::string> &given_names,
                                      const std::vector<std::string> &lines, const cryptography &crypto)
{
	const own_part part = find_own_part(statement, given_names, lines, crypto);
	if (!part.error.empty())
		return {part.error, {}};
	const std::string &name = part.names[part.kept.who];
	const std::string signed_with =
	        hex_text(crypto.sign(part.seed, withdrawal_message(part.digest, name, part.commitment)));
	return {{}, "withdraw:" + part.kept.tag + " " + name + " " + signed_with + "\n"};
}

namespace {

// A statement may name its round before the words are in; a draw needs
// them.
std::string round_fault(const options &opts)
{
	if (!opts.round.empty() && !opts.words_draw())
		return _("--round names a words draw's round: give it with --word, --words, --commit or --reveals");
	if (opts.silent && !opts.words_draw())
		return _("--silent is a rule of a words draw: give it with --word, --words, --commit or --reveals");
	return {};
}

// Gives each player who stayed silent past the deadline the rule's outcome:
// the outcome under their path's end changes places with the rule's, under
// the end of the first player (in the names' order) who revealed and drew
// it.  Nobody gains by silence, and every page makes the same exchange.
void give_silent_their_outcome(draw_record &draw)
{
	if (!draw.silent)
		return;
	const auto end_of = [&draw](std::size_t name) { return static_cast<std::size_t>(draw.drawn.end_post[name]); };
	for (std::size_t silent = 0; silent < draw.words.size(); ++silent) {
		if (!draw.words[silent].empty() || draw.outcomes[end_of(silent)] == draw.silent->outcome)
			continue;
		for (std::size_t other = 0; other < draw.words.size(); ++other)
			if (!draw.words[other].empty() && draw.outcomes[end_of(other)] == draw.silent->outcome) {
				std::swap(draw.outcomes[end_of(silent)], draw.outcomes[end_of(other)]);
				std::swap(draw.drawn.placement[end_of(silent)], draw.drawn.placement[end_of(other)]);
				break;
			}
	}
}

} // namespace

namespace {

// --odds: the odds line and the table of the shape's odds.
std::string odds_report(const options &opts, const settled_shape &shape, const odds_table &odds, int fair_rows,
                        const glyph_set &glyphs)
{
	const int posts = static_cast<int>(opts.names.size());
	const std::vector<outcome_chance> chances = outcome_chances(shape.outcomes, odds);
	return (opts.shuffle
	                ? placed_fairness_line(posts, chances, opts.winners > 0)
	                : fairness_line(posts, shape.rows, spread_of(odds), fair_rows, chances, opts.winners > 0)) +
	       "\n" + odds_text(opts.names, as_shown(shape.outcomes, opts.winners > 0), odds, glyphs);
}

// Draws the ladder from the record's seed and stands the outcomes under
// its posts, a silent player's changed for the rule's.
void lay_out(draw_record &draw, const options &opts, const settled_shape &shape)
{
	const int posts = static_cast<int>(opts.names.size());
	draw.rows = shape.rows;
	draw.names = opts.names;
	draw.drawn = draw_shape(draw.seed, posts, shape.rows, opts.shuffle ? placing::by_seed : placing::as_given);
	draw.shuffled = opts.shuffle;
	draw.winners_preset = opts.winners > 0;
	for (const int placed : draw.drawn.placement)
		draw.outcomes.push_back(shape.outcomes[static_cast<std::size_t>(placed)]);
	draw.silent = shape.silent;
	if (opts.words_draw())
		give_silent_their_outcome(draw);
}

} // namespace

composed_draw compose_draw(const options &given, std::int64_t seconds, const cryptography &crypto)
{
	const options opts = composed_options(given);
	composed_draw out;
	settled_shape shape = settle_shape(opts);
	if (out.error = !shape.error.empty() ? std::move(shape.error) : round_fault(opts); !out.error.empty()) {
		out.status = 2;
		out.about = shape.about;
		return out;
	}
	const int posts = static_cast<int>(opts.names.size());
	const odds_table odds =
	        opts.shuffle ? placed_odds(ideal_odds(posts, shape.rows)) : ideal_odds(posts, shape.rows);
	const int fair_rows = fewest_fair_rows(posts, default_fair_points, max_rows);
	const glyph_set &glyphs = opts.ascii ? ascii_glyphs : box_glyphs;
	if (opts.what == action::odds) {
		out.text = odds_report(opts, shape, odds, fair_rows, glyphs);
		out.odds = odds;
		return out;
	}

	draw_record &draw = out.record.emplace();
	draw.seconds = seconds;
	draw.seed = ladder::seed_from_clock(seconds);
	if (opts.words_draw()) {
		const std::string statement =
		        statement_text(shape.rows, opts.names, shape.outcomes, opts.shuffle, opts.round, shape.silent);
		if (out.error = seed_from_words(opts, statement, crypto, draw, out.status, out.notes);
		    !out.error.empty()) {
			// A refusal of the command line's words is about them; one of
			// a chat's reveals is about the chat.
			if (out.status == 2)
				out.about = fault_about::words;
			out.record.reset();
			return out;
		}
	}
	lay_out(draw, opts, shape);
	draw.odds = spread_of(odds);
	// Of the outcomes as given, for the odds of the shape, before any
	// placing by the seed.
	draw.chances = outcome_chances(shape.outcomes, odds);
	draw.fair_rows = fair_rows;
	draw.command = rederive_command(seconds, shape.rows, opts.names, opts.outcomes, draw.words, opts.shuffle,
	                                opts.round, shape.silent, opts.winners);
	draw.round = opts.round;
	if (opts.json) {
		out.text = json_text(draw);
		return out;
	}
	const drawing &picture =
	        out.picture.emplace(draw.drawn, draw.names, as_shown(draw.outcomes, draw.winners_preset), glyphs);
	picture.render(out.text, fully_revealed, opts.all ? reveal::together : reveal::one_by_one, palette{});
	out.text += out.after_picture(palette{});
	return out;
}

} // namespace play
