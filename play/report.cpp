#include "report.hpp"

#include "labels.hpp"
#include "options.hpp"

#include <cli/cli.hpp>
#include <cli/when.hpp>
#include <i18n/i18n.hpp>

#include <algorithm>
#include <numeric>

namespace play {

namespace {

// 10, 33.33, 6.67: two decimals, without trailing zeros.
std::string short_number(double value)
{
	std::string text;
	cli::append(text, "%.2f", value);
	while (text.back() == '0')
		text.pop_back();
	if (text.back() == '.')
		text.pop_back();
	return text;
}

// Labels hold no control characters (label_fault turns them away), so a
// JSON string needs only its quotes and backslashes escaped.
void append_json_string(std::string &out, std::string_view text)
{
	out += '"';
	for (const char c : text) {
		if (c == '"' || c == '\\')
			out += '\\';
		out += c;
	}
	out += '"';
}

void append_json_strings(std::string &out, const std::vector<std::string> &texts)
{
	out += '[';
	for (std::size_t i = 0; i < texts.size(); ++i) {
		if (i != 0)
			out += ", ";
		append_json_string(out, texts[i]);
	}
	out += ']';
}

// A words draw's words, the hash of its words text, and its commitments
// where it had some.
void append_json_words(std::string &out, const draw_record &draw)
{
	out += ", \"words\": ";
	append_json_strings(out, draw.words);
	out += ", \"words_sha256\": ";
	append_json_string(out, draw.words_sha256);
	if (draw.pledges.empty())
		return;
	out += ", \"commitments\": [";
	for (std::size_t i = 0; i < draw.pledges.size(); ++i) {
		out += i != 0 ? ", {\"name\": " : "{\"name\": ";
		append_json_string(out, draw.pledges[i].name);
		out += ", \"commitment\": ";
		append_json_string(out, draw.pledges[i].commitment);
		out += ", \"salt\": ";
		append_json_string(out, draw.pledges[i].salt);
		out += '}';
	}
	out += ']';
}

// Pads a label with blanks to the given columns, on the left or the right.
std::string padded(const std::string &label, int columns, bool left)
{
	const std::string blanks(static_cast<std::size_t>(std::max(columns - label_width(label), 0)), ' ');
	return left ? blanks + label : label + blanks;
}

} // namespace

std::string percent_text(double chance)
{
	if (chance > 0 && chance < 0.00005)
		return _("under 0.01 %");
	// TRANSLATORS: a chance in per cent, such as "12.50 %": whether a
	// space stands before the sign is the language's.
	return cli::format(_("%.2f %%"), chance * 100);
}

std::string rederive_command(std::int64_t seconds, int rows, const std::vector<std::string> &names,
                             const std::vector<std::string> &given_outcomes, const std::vector<std::string> &words,
                             bool shuffled, std::string_view round, const std::optional<silent_rule> &silent,
                             int winners)
{
	std::string command = "ladder-play";
	if (words.empty())
		command += " --at=" + cli::format_time(seconds);
	cli::append(command, " --rows=%d", rows);
	if (shuffled)
		command += " --shuffle";
	if (!round.empty())
		command += " --round=" + cli::shell_word(round);
	if (silent) {
		command += " --silent=" + cli::shell_word(silent->outcome);
		cli::append(command, " --deadline=%d", silent->seconds / 60);
	}
	if (winners > 0)
		cli::append(command, " --winners=%d", winners);
	else
		for (const std::string &outcome : given_outcomes) {
			command += " -o ";
			command += cli::shell_word(outcome);
		}
	for (const std::string &word : words) {
		command += " -w ";
		command += cli::shell_word(word);
	}
	const bool dashed =
	        std::any_of(names.begin(), names.end(), [](const std::string &name) { return name[0] == '-'; });
	if (dashed)
		command += " --";
	for (const std::string &name : names) {
		command += ' ';
		command += cli::shell_word(name);
	}
	return command;
}

std::string results_text(const draw_record &draw, const palette &colours)
{
	std::string out;
	for (std::size_t start = 0; start < draw.names.size(); ++start) {
		const int end = draw.drawn.end_post[start];
		if (colours.empty())
			out += draw.names[start];
		else
			out += colours.colours[start % colours.colours.size()] + draw.names[start] + colours.reset;
		out += " -> " + shown_outcome(draw.outcomes[static_cast<std::size_t>(end)], draw.winners_preset) + "\n";
	}
	return out;
}

bool places_only(const std::vector<std::string> &outcomes)
{
	return std::all_of(outcomes.begin(), outcomes.end(), [](const std::string &outcome) {
		return outcome == "-" || (!outcome.empty() && outcome.size() <= 9 &&
		                          std::all_of(outcome.begin(), outcome.end(),
		                                      [](char digit) { return digit >= '0' && digit <= '9'; }));
	});
}

std::vector<result_group> result_groups(const draw_record &draw)
{
	const bool places = places_only(draw.outcomes);
	// The outcomes in the order given are those of the chances, which the
	// placing by the seed leaves as typed; an outcome they do not name
	// comes after them, in the order of the posts.
	const auto rank = [&](const std::string &outcome) -> std::size_t {
		if (places)
			return std::stoul(outcome);
		const auto given = std::find_if(draw.chances.begin(), draw.chances.end(),
		                                [&](const outcome_chance &one) { return one.outcome == outcome; });
		if (given != draw.chances.end())
			return static_cast<std::size_t>(given - draw.chances.begin());
		return draw.chances.size() +
		       static_cast<std::size_t>(std::find(draw.outcomes.begin(), draw.outcomes.end(), outcome) -
		                                draw.outcomes.begin());
	};
	std::vector<result_group> groups;
	result_group blanks{"-", {}};
	for (std::size_t start = 0; start < draw.names.size(); ++start) {
		const std::string &outcome = draw.outcomes[static_cast<std::size_t>(draw.drawn.end_post[start])];
		if (outcome == "-") {
			blanks.names.push_back(draw.names[start]);
			continue;
		}
		auto found = std::find_if(groups.begin(), groups.end(),
		                          [&](const result_group &group) { return group.outcome == outcome; });
		if (found == groups.end())
			found = groups.insert(groups.end(), {outcome, {}});
		found->names.push_back(draw.names[start]);
	}
	std::stable_sort(groups.begin(), groups.end(), [&](const result_group &one, const result_group &other) {
		return rank(one.outcome) < rank(other.outcome);
	});
	if (!blanks.names.empty())
		groups.push_back(std::move(blanks));
	return groups;
}

namespace {

// Whether some outcome stands under more than one post, beside another:
// outcomes all blank say nothing of their own.
bool repeats(const std::vector<outcome_chance> &chances)
{
	return chances.size() > 1 &&
	       std::any_of(chances.begin(), chances.end(), [](const outcome_chance &one) { return one.count > 1; });
}

} // namespace

std::string fairness_line(int posts, int rows, const odds_spread &odds, int fair_rows,
                          const std::vector<outcome_chance> &chances, bool winners_preset)
{
	const auto count = [](int n) { return static_cast<unsigned long>(n); };
	std::string line;
	if (repeats(chances)) {
		std::string each;
		for (const outcome_chance &one : chances) {
			if (!each.empty())
				// TRANSLATORS: between two outcomes in the odds line.
				each += _(", ");
			// TRANSLATORS: one outcome in the odds line of a draw where an
			// outcome repeats: the outcome, the lowest and the highest
			// chance that a name gets it, and the fair chance.
			each += cli::format(_("%s with a chance of %s to %s (fair: %s %%)"),
			                    shown_outcome(one.outcome, winners_preset).c_str(),
			                    percent_text(one.min).c_str(), percent_text(one.max).c_str(),
			                    short_number(100.0 * one.count / posts).c_str());
		}
		// TRANSLATORS: the first clause of the odds line when an outcome
		// repeats; %s is the outcomes, each with its chances.
		line = cli::format(
		        n_("Odds: with %d row each name gets %s", "Odds: with %d rows each name gets %s", count(rows)),
		        rows, each.c_str());
	} else {
		// TRANSLATORS: the first of the two clauses of the odds line, which
		// "; " joins to the second: how far the chances lie from fair.
		line = cli::format(n_("Odds: with %d row each name ends under each outcome with a chance of %s to %s "
		                      "(fair: %s %%)",
		                      "Odds: with %d rows each name ends under each outcome with a chance of %s to %s "
		                      "(fair: %s %%)",
		                      count(rows)),
		                   rows, percent_text(odds.min).c_str(), percent_text(odds.max).c_str(),
		                   short_number(100.0 / posts).c_str());
	}
	// TRANSLATORS: between the two clauses of the odds line.
	line += _("; ");
	// TRANSLATORS: the second clause of the odds line: the rows that --fair
	// (an option, never translated) would draw, or that none would do.
	if (fair_rows > 0)
		line += cli::format(n_("--fair would use %d row.", "--fair would use %d rows.", count(fair_rows)),
		                    fair_rows);
	else
		line += cli::format(n_("no ladder of up to %d rows is within %s point of fair.",
		                       "no ladder of up to %d rows is within %s points of fair.",
		                       count(static_cast<int>(default_fair_points))),
		                    max_rows, short_number(default_fair_points).c_str());
	return line + "\n";
}

std::string placed_fairness_line(int posts, const std::vector<outcome_chance> &chances, bool winners_preset)
{
	if (repeats(chances)) {
		std::string each;
		for (const outcome_chance &one : chances) {
			const int common = std::gcd(one.count, posts);
			if (!each.empty())
				// TRANSLATORS: between two outcomes in the odds line.
				each += _(", ");
			// TRANSLATORS: one outcome in the odds line of a draw whose
			// outcomes are placed by the draw: the outcome, and its exact
			// chance as "N in M".
			each += cli::format(_("%s with a chance of exactly %d in %d"),
			                    shown_outcome(one.outcome, winners_preset).c_str(), one.count / common,
			                    posts / common);
		}
		return cli::format(_("Odds: the outcomes are placed by the draw, so each name gets %s."),
		                   each.c_str()) +
		       "\n";
	}

	return cli::format(_("Odds: the outcomes are placed by the draw, so each name has exactly a 1 in %d chance of "
	                     "each outcome."),
	                   posts) +
	       "\n";
}

std::string audit_line(const draw_record &draw)
{
	if (!draw.by_words())
		// TRANSLATORS: the draw's time, its seed and the command that draws
		// it again, which is never translated.
		return cli::format(_("Draw: %s, seed %u; to draw it again: %s"), cli::format_time(draw.seconds).c_str(),
		                   static_cast<unsigned>(draw.seed), draw.command.c_str()) +
		       "\n";
	// TRANSLATORS: the heading over each player's name and word.
	std::string lines = std::string(_("Words:")) + "\n";
	for (std::size_t i = 0; i < draw.names.size(); ++i)
		lines += "  " + draw.names[i] + ": " +
		         (draw.words[i].empty()
		                  // TRANSLATORS: in place of the word of a player who
		                  // never revealed it, before the deadline passed.
		                  ? cli::format(
		                            _("(silent past the deadline: takes %s)"),
		                            shown_outcome(draw.silent ? draw.silent->outcome : "-", draw.winners_preset)
		                                    .c_str())
		                  : draw.words[i]) +
		         "\n";
	lines += cli::format(_("Draw: words SHA-256 %s, seed %u; to draw it again: %s"), draw.words_sha256.c_str(),
	                     static_cast<unsigned>(draw.seed), draw.command.c_str()) +
	         "\n";
	return lines;
}

std::string odds_text(const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                      const odds_table &odds, const glyph_set &glyphs)
{
	constexpr int column = 8;
	const auto cut = [&glyphs](const std::string &label, int columns) {
		return shorten(label, columns, glyphs.ellipsis, glyphs.ellipsis_width);
	};
	int name_columns = 0;
	for (const std::string &name : names)
		name_columns = std::max(name_columns, label_width(cut(name, label_cap)));
	std::string out(static_cast<std::size_t>(name_columns), ' ');
	for (const std::string &outcome : outcomes)
		out += padded(cut(outcome, column - 1), column, true);
	out += '\n';
	for (int start = 0; start < odds.posts; ++start) {
		out += padded(cut(names[static_cast<std::size_t>(start)], label_cap), name_columns, false);
		for (int end = 0; end < odds.posts; ++end)
			cli::append(out, "%*.2f", column, odds.at(start, end) * 100);
		out += '\n';
	}
	return out;
}

std::string json_text(const draw_record &draw)
{
	std::string out = "{\"time\": ";
	if (draw.by_words())
		out += "null";
	else
		append_json_string(out, cli::format_time(draw.seconds));
	cli::append(out, R"(, "seed": %u, "posts": %d, "rows": %d, )", static_cast<unsigned>(draw.seed),
	            draw.drawn.posts, draw.rows);
	// Only a draw that places its outcomes says so, so that every other
	// draw's object stays as it was.
	if (draw.shuffled)
		out += "\"shuffle\": true, ";
	if (!draw.round.empty()) {
		out += "\"round\": ";
		append_json_string(out, draw.round);
		out += ", ";
	}
	out += "\"names\": ";
	append_json_strings(out, draw.names);
	out += ", \"outcomes\": ";
	append_json_strings(out, draw.outcomes);
	out += ", \"result\": [";
	for (std::size_t start = 0; start < draw.names.size(); ++start) {
		const int end = draw.drawn.end_post[start];
		out += start != 0 ? ", {\"name\": " : "{\"name\": ";
		append_json_string(out, draw.names[start]);
		out += ", \"outcome\": ";
		append_json_string(out, draw.outcomes[static_cast<std::size_t>(end)]);
		cli::append(out, ", \"post\": %d}", end);
	}
	cli::append(out, R"(], "odds": {"min": %.4f, "max": %.4f, "fair": %.4f})", draw.odds.min * 100,
	            draw.odds.max * 100, 100.0 / draw.drawn.posts);
	cli::append(out, R"(, "fair_rows": %d, "command": )", draw.fair_rows);
	append_json_string(out, draw.command);
	if (draw.by_words())
		append_json_words(out, draw);
	out += "}\n";
	return out;
}

} // namespace play
