// What ladder-play says besides the picture: the results, the line on the
// shape's fairness, the audit line, the whole table of odds, and the JSON
// object for scripts.
#ifndef LADDER_PLAY_REPORT_HPP
#define LADDER_PLAY_REPORT_HPP

#include "chances.hpp"
#include "drawing.hpp"
#include "shape.hpp"
#include "words.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace play {

// One draw, all that is said of it.
struct draw_record {
	std::int64_t seconds = 0;
	std::uint32_t seed = 0;
	int rows = 0;
	std::vector<std::string> names;
	std::vector<std::string> outcomes; // padded to one per name
	shaped_ladder drawn;
	odds_spread odds;
	std::vector<outcome_chance> chances; // of each distinct outcome
	int fair_rows = 0;                   // what --fair would use, 0 for none up to the limit
	bool shuffled = false;               // the outcomes placed by the seed
	bool winners_preset = false;         // the outcomes are --winners', shown translated
	std::string round;                   // a words draw's round, named by its host
	std::optional<silent_rule> silent;   // what a player silent past the deadline takes
	std::string command;
	// A words draw's words, one per name, and the hash of its words text;
	// empty for a draw at a time.
	std::vector<std::string> words;
	std::string words_sha256;
	std::vector<pledge> pledges; // the commitments of a chat draw, if any

	[[nodiscard]] bool by_words() const noexcept { return !words_sha256.empty(); }
};

// The command that draws the same ladder again: at the given second, or
// from the words when there are any, with --shuffle when the outcomes were
// placed by the seed and --round when the words draw's round was named.
// With winners, the outcomes are --winners' and named by it, which reads
// the same in every language and draws the same statement.
std::string rederive_command(std::int64_t seconds, int rows, const std::vector<std::string> &names,
                             const std::vector<std::string> &given_outcomes, const std::vector<std::string> &words,
                             bool shuffled = false, std::string_view round = {},
                             const std::optional<silent_rule> &silent = std::nullopt, int winners = 0);

// The names that got one outcome.
struct result_group {
	std::string outcome; // as the statement spells it; "-" for the blanks
	std::vector<std::string> names;
};

// Whether every outcome but the blanks is a place (1, 2, 3...): an
// ordering draw, read from the first place.
bool places_only(const std::vector<std::string> &outcomes);

// Groups the results as people read them: each outcome that is not a
// blank with the names that got it, in the order the outcomes were given
// (an ordering draw's places from the first), then the blanks.
std::vector<result_group> result_groups(const draw_record &draw);

// "NAME -> OUTCOME", a line per name in the order given; the names in
// their paths' colours when there are colours.
std::string results_text(const draw_record &draw, const palette &colours);

// One line on how fair the shape is.
// When an outcome stands under more than one post, the line speaks of
// each distinct outcome a name gets instead, from `chances`.
std::string fairness_line(int posts, int rows, const odds_spread &odds, int fair_rows,
                          const std::vector<outcome_chance> &chances = {}, bool winners_preset = false);

// The line that takes its place when the outcomes are placed by the seed,
// in plain words: every name has exactly a 1 in N chance of each outcome.
// With an outcome under more than one post, it gives each distinct
// outcome's chance, counted: three "winner" among thirty is 1 in 10.
std::string placed_fairness_line(int posts, const std::vector<outcome_chance> &chances = {},
                                 bool winners_preset = false);

// One line with the draw's time and seed and the command that re-derives
// it; for a words draw, each name's word, a line each, before that line,
// which then gives the hash of the words text for the time.
std::string audit_line(const draw_record &draw);

// The table of odds, a row per name and a column per outcome, in percent;
// long labels are cut with the glyphs' shortening mark.
std::string odds_text(const std::vector<std::string> &names, const std::vector<std::string> &outcomes,
                      const odds_table &odds, const glyph_set &glyphs);

// One JSON object with the keys the manual promises.
std::string json_text(const draw_record &draw);

// A chance as the text says it: "29.30 %", or "under 0.01 %" for a chance
// that would round to nothing.
std::string percent_text(double chance);

} // namespace play

#endif
