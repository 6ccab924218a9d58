#pragma once
// The parallel runner of the ray code: runs a list of independent jobs on the
// worker threads and returns when all have ended.
//
// - With one worker (get_worker_threads() <= 1) or at most one job, the jobs run
//   on the calling thread in index order.
// - Otherwise the jobs are cut into min(n, workers) contiguous chunks whose sizes
//   differ by one at most (7 jobs on 4 workers: 2, 2, 2, 1); the jobs of a chunk
//   run in index order on one thread. The workers are a pool kept alive between
//   calls (resized to the worker count at the next outermost call); the calling
//   thread works on chunks of its own call too.
// - Calls nest: a job may call the runner again. A nested call posts its chunks
//   for idle workers and works on them itself, so it never waits on a worker that
//   waits on it.
// - A job that throws ends its chunk; the other chunks run to their ends. When
//   every started job has ended, the exception of the lowest job index that threw
//   is rethrown on the caller (so the same one for any worker count); the others
//   are dropped. Nothing is undone.
//
// Jobs must not write shared data: each writes only its own results. Which thread
// runs a job is not fixed, so results must not depend on it. A call allocates
// nothing of its own; it takes a lock once per chunk, never per job.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/worker_threads.hpp"

namespace Task_Helpers {

// A borrowed callable on job indexes, run over a range [i, end): no ownership, no
// allocation. On an exception i holds the index of the job that threw.
class k_Job_Range {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cv_t<F>, k_Job_Range>)
    explicit k_Job_Range(F& job) noexcept
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(job)))), run_(&run_range<F>) {}

    void operator()(std::uint64_t& i, std::uint64_t end) const { run_(object_, i, end); }

private:
    template <class F>
    static void run_range(void* object, std::uint64_t& i, std::uint64_t end) {
        F& job = *static_cast<F*>(object);
        for (; i < end; ++i) job(i);
    }

    void* object_;
    void (*run_)(void*, std::uint64_t&, std::uint64_t);
};

// The chunks of n jobs on a number of workers: min(n, workers) chunks (none for
// no job, one for at most one worker), the first n mod chunks of them one job
// longer than the rest.
struct k_Chunk {
    std::uint64_t begin;
    std::uint64_t end;
};
std::uint64_t chunk_count(std::uint64_t jobs, std::uint64_t workers);
k_Chunk chunk_bounds(std::uint64_t jobs, std::uint64_t workers, std::uint64_t index);

// Runs job(i) for i = 0 to jobs - 1 as described above.
void run_indexed(std::uint64_t jobs, k_Job_Range job);

template <class F>
    requires std::is_invocable_v<F&, std::uint64_t>
void run_in_parallel(std::uint64_t jobs, F&& job) {
    if (jobs <= 1) {
        if (jobs == 1) job(std::uint64_t{0});
        return;
    }
    run_indexed(jobs, k_Job_Range(job));
}

// Whether workers_for keeps small work on the calling thread: true. Tests of
// what the pool computes turn it off (between calls, on the main thread), so
// that work of any size goes to every worker.
inline bool small_work_on_caller = true;

// The workers worth running `work` units on, when each worker must get at
// least `per_worker` of them for the pool to pay: 1 below 2 * per_worker (the
// calling thread alone), at most get_worker_threads().
inline std::uint64_t workers_for(std::uint64_t work, std::uint64_t per_worker) {
    const std::uint64_t workers = std::max<std::uint64_t>(1, get_worker_threads());
    const std::uint64_t worth = per_worker == 0 || !small_work_on_caller ? workers : work / per_worker;
    return std::clamp<std::uint64_t>(worth, 1, workers);
}

// Work on n items (rays, records) cut into contiguous blocks, job(begin, end)
// per block: as many blocks as workers, each of at least `least` items and a
// multiple of 8 (the vector width of the batch tracer), the last one shorter.
// What a block computes for an item must not depend on the other items of its
// block, so that nothing depends on the worker count; each block writes only
// its own entries. One block on the calling thread with one worker.
template <class Job>
void run_in_blocks(std::uint64_t n, std::uint64_t least, const Job& job) {
    if (n == 0) return;
    const std::uint64_t workers = std::max<std::uint64_t>(1, get_worker_threads());
    const std::uint64_t per = (std::max(least, (n + workers - 1) / workers) + 7) / 8 * 8;
    run_in_parallel((n + per - 1) / per, [&job, n, per](std::uint64_t b) { job(b * per, std::min(n, (b + 1) * per)); });
}

// The caller's list of jobs, which must stay alive and unchanged until the call
// returns. An empty function raises std::bad_function_call when its turn comes.
void run_in_parallel(std::vector<std::function<void()>>& jobs);

// The number of pool threads alive now (the calling thread is not counted).
std::uint64_t pool_threads();
// The number of pool threads that found no work and went to sleep (or are
// about to), for the tests of waking them.
std::uint64_t pool_threads_asleep();

}  // namespace Task_Helpers
