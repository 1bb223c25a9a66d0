#include "chances.hpp"

#include <algorithm>
#include <cmath>

namespace play {

namespace {

// Takes every path in the table across one more row.  A path at post p
// moves right with the chance of a rung from p, left with that of a rung
// into p, and otherwise stays.
void cross_one_row(odds_table &odds, const std::vector<double> &rung, std::vector<double> &scratch)
{
	const auto posts = static_cast<std::size_t>(odds.posts);
	for (std::size_t start = 0; start < posts; ++start) {
		const double *from = &odds.chance[start * posts];
		double *to = &scratch[start * posts];
		for (std::size_t end = 0; end < posts; ++end) {
			const double right = end + 1 < posts ? rung[end] : 0.0;
			const double left = end > 0 ? rung[end - 1] : 0.0;
			double sum = from[end] * (1.0 - right - left);
			if (end > 0)
				sum += from[end - 1] * left;
			if (end + 1 < posts)
				sum += from[end + 1] * right;
			to[end] = sum;
		}
	}
	odds.chance.swap(scratch);
}

odds_table no_rows(int posts)
{
	odds_table odds{posts, std::vector<double>(static_cast<std::size_t>(posts) * static_cast<std::size_t>(posts))};
	for (int post = 0; post < posts; ++post)
		odds.chance[static_cast<std::size_t>(post) * static_cast<std::size_t>(posts + 1)] = 1.0;
	return odds;
}

} // namespace

std::vector<double> rung_chances(int posts)
{
	std::vector<double> rung(static_cast<std::size_t>(std::max(posts - 1, 0)));
	double examined = 1.0;
	for (double &chance : rung) {
		chance = examined / 2;
		// The next candidate is skipped only after a rung from this one.
		examined = 1.0 - chance;
	}
	return rung;
}

odds_table ideal_odds(int posts, int rows)
{
	const std::vector<double> rung = rung_chances(posts);
	odds_table odds = no_rows(posts);
	std::vector<double> scratch(odds.chance.size());
	for (int row = 0; row < rows; ++row)
		cross_one_row(odds, rung, scratch);
	return odds;
}

odds_table placed_odds(const odds_table &ladder)
{
	// An outcome stands under each end post with chance 1 / posts, so a
	// name reaches each outcome with the chance of reaching any end at all,
	// shared equally.
	const int posts = ladder.posts;
	odds_table placed{posts, std::vector<double>(ladder.chance.size())};
	for (int start = 0; start < posts; ++start) {
		double anywhere = 0;
		for (int end = 0; end < posts; ++end)
			anywhere += ladder.at(start, end);
		const auto row = static_cast<std::size_t>(start) * static_cast<std::size_t>(posts);
		std::fill_n(placed.chance.begin() + static_cast<std::ptrdiff_t>(row), posts, anywhere / posts);
	}
	return placed;
}

odds_spread spread_of(const odds_table &odds)
{
	const auto [low, high] = std::minmax_element(odds.chance.begin(), odds.chance.end());
	return {*low, *high};
}

int fewest_fair_rows(int posts, double points, int most_rows)
{
	const std::vector<double> rung = rung_chances(posts);
	const double fair = 1.0 / posts;
	const double allowed = points / 100;
	odds_table odds = no_rows(posts);
	std::vector<double> scratch(odds.chance.size());
	for (int rows = 1; rows <= most_rows; ++rows) {
		cross_one_row(odds, rung, scratch);
		const odds_spread spread = spread_of(odds);
		if (fair - spread.min <= allowed && spread.max - fair <= allowed)
			return rows;
	}
	return 0;
}

std::vector<outcome_chance> outcome_chances(const std::vector<std::string> &outcomes, const odds_table &odds)
{
	std::vector<outcome_chance> chances;
	for (const std::string &outcome : outcomes) {
		if (std::any_of(chances.begin(), chances.end(),
		                [&outcome](const outcome_chance &one) { return one.outcome == outcome; }))
			continue;
		outcome_chance &one = chances.emplace_back();
		one.outcome = outcome;
		one.count = static_cast<int>(std::count(outcomes.begin(), outcomes.end(), outcome));
		one.min = 1;
		for (int start = 0; start < odds.posts; ++start) {
			double chance = 0;
			for (int end = 0; end < odds.posts; ++end)
				if (outcomes[static_cast<std::size_t>(end)] == outcome)
					chance += odds.at(start, end);
			one.min = std::min(one.min, chance);
			one.max = std::max(one.max, chance);
		}
	}
	return chances;
}

} // namespace play
