// The names along the top of a ladder and the outcomes along its bottom:
// which texts can be labels, how many terminal columns they take, and how
// a long one is shortened for the picture.
#ifndef LADDER_PLAY_LABELS_HPP
#define LADDER_PLAY_LABELS_HPP

#include <string>
#include <string_view>
#include <vector>

namespace play {

// Labels wider than this many columns are shortened in the picture.
inline constexpr int label_cap = 12;

// Why a text cannot be a label ("it is empty", "it is not valid UTF-8",
// "it holds a control character", "it shows nothing" for spaces and
// invisible characters alone), or an empty string when it can.  The
// bidirectional controls count as control characters: they would reorder
// the picture and the command line that re-derives the draw.
std::string label_fault(std::string_view text);

// Why a text cannot be a secret word that a player posts in a chat: a
// label's faults, or "it starts or ends with a blank", since a chat may
// add or drop blanks at the ends of a line.  Words given with --word are
// held to label_fault() only, so that every draw made so far can be made
// again.
std::string word_fault(std::string_view text);

// The text in Unicode's composed form (NFC), the form most keyboards type:
// "café" typed as e and a combining accent becomes the same label as café
// typed with é.  Text that is not valid UTF-8 is left as it is, for
// label_fault() to refuse.
std::string composed(std::string_view text);

// The text without blanks at either end: spaces of every width, tabs, and
// the zero-width space, word joiner and byte order mark.
std::string_view trim_blanks(std::string_view text);

// The outcome --winners gives each winner, in the statement, --json and
// the command that draws it again: one spelling in every language.
inline constexpr const char *winner_outcome = "winner";

// An outcome as the reader sees it: the words nobody typed, a missing
// outcome ("-") and, with --winners, the winners' "winner", are shown in
// their language; the statement and --json keep the one spelling.  An
// outcome typed "winner" is the player's own word and shown as typed.
std::string shown_outcome(const std::string &outcome, bool winners_preset);
std::vector<std::string> as_shown(std::vector<std::string> outcomes, bool winners_preset);

// "invalid name 'LABEL': FAULT" (or outcome) for the first label that
// cannot be one, or an empty string when every one can.
enum class label_kind { name, outcome };
std::string first_label_fault(const std::vector<std::string> &labels, label_kind kind);

// The columns a valid label takes on a terminal: two for Hangul and other
// wide characters, none for combining marks.
int label_width(std::string_view text);

// The label cut to at most `columns` columns, ending in the ellipsis when
// cut; combining marks stay with the character they follow.
std::string shorten(std::string_view text, int columns, std::string_view ellipsis, int ellipsis_width);

// Appends the lines of a file (- for standard input) to lines, without
// their line ends (LF or CR LF) and a byte order mark at the start, up to
// the first end of file.  Returns what went wrong, as "cannot open 'PATH':
// REASON", or an empty string.
std::string read_lines(const std::string &path, std::vector<std::string> &lines);

// The same, with empty lines left out.
std::string read_label_lines(const std::string &path, std::vector<std::string> &lines);

// The outcomes for the given number of names: those given, padded with "-".
std::vector<std::string> pad_outcomes(std::vector<std::string> outcomes, std::size_t names);

} // namespace play

#endif
