/*
 * Cuts a sweep into pieces that worker threads claim from one shared atomic counter, each worker
 * summing into its own tally, and merges the tallies after joining every thread that started.
 * plan_sweep chooses the line and the piece size once; run_sweep only reads the plan.
 */
#include "sweep.hpp"

#include "cycle.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace odds {

namespace {

// Pieces large enough that starting one costs nothing, small enough that
// the threads finish together.
constexpr std::uint64_t largest_piece = std::uint64_t{1} << 22;

// Positions are offsets from plan.first truncated to a 32-bit seed, so a range past the last seed
// wraps round to seed 0.
tally sweep_seeds(const sweep_plan &plan, std::uint64_t at, std::uint64_t length, std::atomic<std::uint64_t> *done)
{
	return plan.k->sweep_range(static_cast<std::uint32_t>(plan.first + at), length, *plan.table, done);
}

tally sweep_states(const sweep_plan &plan, std::uint64_t at, std::uint64_t length, std::atomic<std::uint64_t> *done)
{
	return plan.k->sweep_cycle(plan.first + at, length, *plan.table, done);
}

// What the workers share: the plan, and the next piece nobody has taken.
struct shared_sweep {
	const sweep_plan *plan = nullptr;
	std::atomic<std::uint64_t> next{0};
	std::atomic<std::uint64_t> *done = nullptr;
};

struct worker {
	shared_sweep *shared = nullptr;
	tally part;
	pthread_t thread{};
};

extern "C" void *run_worker(void *arg)
{
	auto &self = *static_cast<worker *>(arg);
	shared_sweep &shared = *self.shared;
	const sweep_plan &plan = *shared.plan;
	for (;;) {
		// Each piece start goes to one worker only. A start at or past the length ends that
		// worker, and the last piece is cut short: length 10 with piece 4 gives 0-3, 4-7 and 8-9.
		const std::uint64_t at = shared.next.fetch_add(plan.piece, std::memory_order_relaxed);
		if (at >= plan.length)
			break;
		self.part.merge(plan.sweep_piece(plan, at, std::min(plan.piece, plan.length - at), shared.done));
	}
	return nullptr;
}

} // namespace

sweep_plan plan_sweep(const kernel &k, std::uint32_t first, std::uint64_t count, unsigned threads,
                      const row_table &table) noexcept
{
	sweep_plan plan;
	plan.k = &k;
	plan.table = &table;
	// Only a sweep of every seed from 0, with a kernel that has a cycle walk, goes round the
	// cycle, over cycle_length states instead of count.
	if (k.sweep_cycle != nullptr && first == 0 && count == seed_space) {
		plan.sweep_piece = sweep_states;
		plan.length = cycle_length;
		plan.piece = 2 * largest_piece;
		return plan;
	}
	plan.sweep_piece = sweep_seeds;
	plan.first = first;
	plan.length = count;
	// About eight pieces per thread, clamped to 1 to largest_piece: 1,000,000 seeds on 4 threads
	// gives 31,250; 100 seeds on 64 threads gives 1.
	plan.piece = std::clamp<std::uint64_t>(count / (std::uint64_t{std::max(threads, 1U)} * 8), 1, largest_piece);
	return plan;
}

sweep_result run_sweep(const sweep_plan &plan, unsigned threads, std::atomic<std::uint64_t> *done) noexcept
{
	sweep_result result;
	result.wanted = static_cast<unsigned>(std::clamp<std::uint64_t>(plan.length, 1, std::max(threads, 1U)));
	const std::unique_ptr<worker[]> workers(new (std::nothrow) worker[result.wanted]);
	if (!workers) {
		result.start_error = ENOMEM;
		return result;
	}
	shared_sweep shared;
	shared.plan = &plan;
	shared.done = done;
	for (unsigned i = 0; i < result.wanted; ++i) {
		workers[i].shared = &shared;
		if (const int error = ::pthread_create(&workers[i].thread, nullptr, run_worker, &workers[i]);
		    error != 0) {
			result.start_error = error;
			break;
		}
		++result.workers;
	}
	// Only started threads are joined; those keep claiming until no piece is left, so the total
	// covers the plan unless none started.
	for (unsigned i = 0; i < result.workers; ++i) {
		(void)::pthread_join(workers[i].thread, nullptr);
		result.total.merge(workers[i].part);
	}
	return result;
}

sweep_result sweep(std::uint32_t first, std::uint64_t count, unsigned threads, std::atomic<std::uint64_t> *done,
                   const kernel &k, const row_table &table) noexcept
{
	return run_sweep(plan_sweep(k, first, count, threads, table), threads, done);
}

unsigned usable_cpus() noexcept
{
	cpu_set_t cpus;
	CPU_ZERO(&cpus);
	if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
		return static_cast<unsigned>(CPU_COUNT(&cpus));
	return std::max(1U, std::thread::hardware_concurrency());
}

} // namespace odds
