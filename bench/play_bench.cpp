// ladder-play's exact odds at the largest shape it takes: 50 posts and
// 10,000 rows, and the search for the fewest fair rows for 50 posts.
#include <play/chances.hpp>
#include <play/shape.hpp>
#include <play/words.hpp>

#include <crypto/crypto.hpp>

#include <benchmark/benchmark.h>

namespace {

const play::cryptography suite{crypto::sha256, crypto::ed25519_key_of, crypto::ed25519_sign, crypto::ed25519_verify};

void odds_for_largest_shape(benchmark::State &state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(play::ideal_odds(play::max_posts, play::max_rows));
}
BENCHMARK(odds_for_largest_shape)->Unit(benchmark::kMillisecond);

void fewest_fair_rows_for_50_posts(benchmark::State &state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(play::fewest_fair_rows(play::max_posts, 1.0, play::max_rows));
}
BENCHMARK(fewest_fair_rows_for_50_posts)->Unit(benchmark::kMillisecond);

void draw_largest_shape(benchmark::State &state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(play::draw_shape(1797249603U, play::max_posts, play::max_rows));
}
BENCHMARK(draw_largest_shape)->Unit(benchmark::kMillisecond);

// A pasted chat line of nothing but keywords and a run of blanks at its
// end, the worst a player can post: reading it must take time linear in
// its length (the complexity Google Benchmark fits, O(N)).
void read_a_line_of_keywords(benchmark::State &state)
{
	const auto keywords = static_cast<std::size_t>(state.range(0));
	std::string line;
	for (std::size_t i = 0; i < keywords; ++i)
		line += "commit Ann ";
	line += std::string(10'000, ' ');
	const std::vector<std::string> lines = {line};
	const std::vector<std::string> names = {"Ann", "Bob"};
	for (auto _ : state)
		benchmark::DoNotOptimize(play::check_reveals(lines, names, "statement", suite));
	state.SetComplexityN(static_cast<benchmark::IterationCount>(line.size()));
}
BENCHMARK(read_a_line_of_keywords)
        ->RangeMultiplier(2)
        ->Range(1 << 14, 1 << 17)
        ->Complexity()
        ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
