// The exact odds of a ladder's shape for independent fair draws: the chance
// that the path from the top of one post ends under another.  A path moves
// only between neighbouring posts on a row, so the rows form a Markov chain
// whose one-row matrix is tridiagonal; the odds are that matrix to the
// power of the row count, taken row by row.
#ifndef LADDER_PLAY_CHANCES_HPP
#define LADDER_PLAY_CHANCES_HPP

#include <cstddef>
#include <string>
#include <vector>

namespace play {

// chance[start * posts + end], each from 0 to 1.
struct odds_table {
	int posts = 0;
	std::vector<double> chance;

	[[nodiscard]] double at(int start, int end) const noexcept
	{
		return chance[static_cast<std::size_t>(start) * static_cast<std::size_t>(posts) +
		              static_cast<std::size_t>(end)];
	}
};

// The chance that one row has a rung from post p to p + 1, for each p up
// to posts - 2.  Candidate p is examined unless a rung from p - 1 skipped
// it, and a fair draw gives an examined candidate a rung half the time.
std::vector<double> rung_chances(int posts);

// The odds after the given number of rows.
odds_table ideal_odds(int posts, int rows);

// The odds of a name reaching each outcome when the outcomes are placed
// under the posts in an order drawn uniformly at random: the ladder's odds
// taken through a placement that puts any outcome under any post with
// chance 1 / posts.  Every chance comes out 1 / posts, whatever the rows.
odds_table placed_odds(const odds_table &ladder);

// The lowest and the highest chance in a table.
struct odds_spread {
	double min = 0;
	double max = 0;
};
odds_spread spread_of(const odds_table &odds);

// The fewest rows, up to max_rows, that put every chance within `points`
// percentage points of 1 / posts; 0 when no such count is that fair.
int fewest_fair_rows(int posts, double points, int most_rows);

// A distinct outcome, how many posts stand over it, and the lowest and the
// highest chance that a name gets it: what a person wants to know of a
// draw where an outcome repeats (three "winner" among thirty, say).
struct outcome_chance {
	std::string outcome;
	int count = 0;
	double min = 0;
	double max = 0;
};

// The chances of each distinct outcome, in the order the outcomes first
// stand under the posts (outcomes[k] under post k, for the odds given).
std::vector<outcome_chance> outcome_chances(const std::vector<std::string> &outcomes, const odds_table &odds);

} // namespace play

#endif
