// Microbenchmarks of the core: drawing one whole ladder and rendering its
// picture.
#include "picture.hpp"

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

} // namespace

BENCHMARK_MAIN();
