// Microbenchmarks: drawing one whole ladder and rendering its picture, and
// sweeping seeds for ladder-odds: board by board as the program draws them,
// with the row-table kernel as it was first shipped, and with each kernel
// this processor runs.
#include <ladder/ladder.hpp>
#include <odds/sweep/kernels.hpp>
#include <odds/sweep/plain.hpp>
#include <odds/sweep/row_kernel.hpp>
#include <picture/picture.hpp>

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
		const ladder::picture picture = ladder::render_picture(drawn);
		benchmark::DoNotOptimize(picture);
	}
}
BENCHMARK(render_one_picture);

// The first shipped sweep: the row-table kernel, picked at load time in
// its x86-64-v4 build on this kind of machine.
#if defined(__x86_64__)
[[gnu::target("arch=x86-64-v4")]]
#endif
odds::tally
sweep_as_first_shipped(std::uint32_t first, std::uint64_t count) noexcept
{
	return odds::sweep_by_rows(first, count, odds::ladder_rows, nullptr);
}

// Sweeps per seed, from a different first seed at each iteration.
template <typename Sweep>
void sweep_seeds(benchmark::State &state, Sweep sweep)
{
	const auto seeds = static_cast<std::uint64_t>(state.range(0));
	std::uint32_t first = 0x1234'5678U;
	for (auto _ : state) {
		benchmark::DoNotOptimize(sweep(first, seeds));
		first += static_cast<std::uint32_t>(seeds);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sweep_plainly(benchmark::State &state)
{
	sweep_seeds(state, [](std::uint32_t first, std::uint64_t n) { return odds::sweep_plainly(first, n); });
}
BENCHMARK(sweep_plainly)->Arg(1 << 16);

void sweep_first_shipped(benchmark::State &state)
{
	sweep_seeds(state, sweep_as_first_shipped);
}
BENCHMARK(sweep_first_shipped)->Arg(1 << 20);

void sweep_kernel(benchmark::State &state, std::string_view name)
{
	const odds::kernel *k = odds::find_kernel(name);
	if (k == nullptr || !odds::runs_here(*k)) {
		state.SkipWithError("this processor cannot run the kernel");
		return;
	}
	sweep_seeds(state, [k](std::uint32_t first, std::uint64_t n) {
		return k->sweep_range(first, n, odds::ladder_rows, nullptr);
	});
}
BENCHMARK_CAPTURE(sweep_kernel, portable, "portable")->Arg(1 << 20);
BENCHMARK_CAPTURE(sweep_kernel, avx2, "avx2")->Arg(1 << 20);
BENCHMARK_CAPTURE(sweep_kernel, avx512, "avx512")->Arg(1 << 22);

// The full sweep's way, per seed: a piece of the generator's cycle, whose
// states hold about one seed in two.
void sweep_cycle(benchmark::State &state)
{
	const odds::kernel &k = odds::fastest_kernel();
	if (k.sweep_cycle == nullptr) {
		state.SkipWithError("this processor runs no kernel with a cycle walk");
		return;
	}
	const auto states = static_cast<std::uint64_t>(state.range(0));
	std::uint64_t from = 0x1'2345'6789U;
	std::uint64_t seeds = 0;
	for (auto _ : state) {
		const odds::tally t = k.sweep_cycle(from, states, odds::ladder_rows, nullptr);
		benchmark::DoNotOptimize(t);
		seeds += t.seeds;
		from += states;
	}
	state.SetItemsProcessed(static_cast<std::int64_t>(seeds));
}
BENCHMARK(sweep_cycle)->Arg(1 << 23);

} // namespace

BENCHMARK_MAIN();
