// Microbenchmarks of the core: drawing one whole ladder and rendering its
// picture.
#include "picture.hpp"
#include "sweep.hpp"

#include <ladder/ladder.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

void draw_one_ladder(benchmark::State &state)
{
	std::uint32_t seed = 0;
	for (auto _ : state) {
		const ladder::lottery drawn = ladder::draw_lottery(seed++);
		benchmark::DoNotOptimize(drawn);
	}
}
BENCHMARK(draw_one_ladder);

void render_one_picture(benchmark::State &state)
{
	const ladder::lottery drawn = ladder::draw_lottery(0);
	for (auto _ : state) {
		benchmark::DoNotOptimize(drawn);
		const console::picture picture = console::render_picture(drawn);
		benchmark::DoNotOptimize(picture);
	}
}
BENCHMARK(render_one_picture);

// Sweeping seeds, per seed: board by board as the program draws them, and
// the odds sweep's fast road on one thread.
constexpr std::uint64_t seeds_per_sweep = 1 << 16;

void sweep_plainly(benchmark::State &state)
{
	std::uint32_t first = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(odds::sweep_plainly(first, seeds_per_sweep));
		first += seeds_per_sweep;
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds_per_sweep));
}
BENCHMARK(sweep_plainly);

void sweep_fast(benchmark::State &state)
{
	std::uint32_t first = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(odds::sweep_range(first, seeds_per_sweep));
		first += seeds_per_sweep;
	}
	state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(seeds_per_sweep));
}
BENCHMARK(sweep_fast);

} // namespace

BENCHMARK_MAIN();
