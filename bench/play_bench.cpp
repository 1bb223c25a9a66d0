// ladder-play's exact odds at the largest shape it takes: 50 posts and
// 10,000 rows, and the search for the fewest fair rows for 50 posts.
#include <play/chances.hpp>
#include <play/shape.hpp>

#include <benchmark/benchmark.h>

namespace {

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

} // namespace

BENCHMARK_MAIN();
