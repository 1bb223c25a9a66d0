// The command line of ladder-play.
#ifndef LADDER_PLAY_OPTIONS_HPP
#define LADDER_PLAY_OPTIONS_HPP

#include <cstdint>
#include <i18n/i18n.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace play {

enum class action { play, odds, help, version };
enum class colour_choice { automatic, always, never };

struct options {
	action what = action::play;
	std::vector<std::string> names;
	std::vector<std::string> outcomes; // as given, before padding
	std::optional<std::string> names_file;
	std::optional<std::string> outcomes_file;
	int rows = 0; // 0 unless --rows gives it
	// The outcomes placed under the posts in an order drawn from the seed,
	// after the rungs, which makes every ladder fair.
	bool shuffle = false;
	// The presets for the outcomes: K of "winner", or 1 to N in order.
	int winners = 0;
	bool order = false;
	std::optional<double> fair_points;
	std::string fair_text; // --fair's value as typed, for messages
	std::optional<std::int64_t> at;
	bool all = false;
	bool animate = true;
	bool ascii = false;
	bool json = false;
	colour_choice colour = colour_choice::automatic;
	// A words draw: the players' secret words, given, asked for, or read
	// from the pasted lines of a chat draw.
	std::vector<std::string> words;
	bool ask_words = false;
	std::optional<std::string> commit_name;
	// A file with the player's secret line and the commit lines, for the
	// player's signed reveal line.
	std::optional<std::string> reveal_file;
	// A file with the player's secret line, for the line that withdraws
	// their commitment.
	std::optional<std::string> withdraw_file;
	std::optional<std::string> reveals_file;
	std::vector<std::string> reveal_lines; // the file's lines, read by the caller
	// The round a words draw's host names, in its statement; empty for
	// none, the statement as it always was.
	std::string round;
	// What a player who never reveals takes, once the deadline, in minutes
	// after the last commitment, has passed (0: the default).
	std::optional<std::string> silent;
	int deadline_minutes = 0;

	// Whether the seed comes from words rather than a time.
	[[nodiscard]] bool words_draw() const noexcept
	{
		return !words.empty() || ask_words || reveals_file || commit_name || reveal_file || withdraw_file;
	}
};

// What a refusal is about, so that a form can point at the field at fault
// without reading the words of the message, which are the reader's
// language's.
enum class fault_about { nothing, names, outcomes, rows, fairness, time, words, round };

// The field's name, for the page: "names", "outcomes" and so on, or "".
const char *fault_name(fault_about about) noexcept;

struct parsed_options {
	options opts;
	std::string error; // what is wrong with the command line, or empty
	fault_about about = fault_about::nothing;
};

// Reads the options and the names given as operands.
parsed_options parse_options(int argc, char **argv);

inline constexpr const char *usage = N_("usage: ladder-play [OPTION]... NAME NAME...\n"
                                        "   or: ladder-play [OPTION]... --names-from=FILE\n");

inline constexpr double default_fair_points = 1.0;

} // namespace play

#endif
