/*
 * Exercises run_in_parallel and its chunk helpers: how jobs are split, which thread runs them, how
 * exceptions come out, how calls nest, and how the pool grows, sleeps and wakes. The expected
 * chunks come from chunk_count and chunk_bounds, which the first test pins down, so the later
 * tests can check each job's thread and order against them. The worker count and
 * small_work_on_caller outlive a single test, so whatever a test changes has to be put back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.hpp"
#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"

namespace {

using Task_Helpers::chunk_bounds;
using Task_Helpers::chunk_count;
using Task_Helpers::run_in_parallel;

// Waits until every thread of the pool has found no work and gone to sleep;
// the bound is only against a thread that never does.
void wait_until_the_pool_sleeps() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Task_Helpers::pool_threads_asleep() < Task_Helpers::pool_threads()) {
        // A fatal assertion leaves only this helper: after a timeout the calling test goes on,
        // already marked as failed.
        ASSERT_LT(std::chrono::steady_clock::now(), end) << "a pool thread never went to sleep";
        std::this_thread::yield();
    }
}

class ParallelRunner : public testing::Test {
protected:
    // The worker count is not part of the fixture, so without this the next test would start with
    // the last one set here.
    void TearDown() override { set_worker_threads(1); }
    // The worker count in effect (the core caps what it is given).
    static std::uint64_t workers(std::uint64_t n) {
        set_worker_threads(n);
        return get_worker_threads();
    }
};

// Walks the chunks in index order and checks that each begins where the one before it ended and
// that the last ends at n, so the sizes returned cover 0 to n without gap or overlap. With n = 0
// there is no chunk and the result is empty.
std::vector<std::uint64_t> chunk_sizes(std::uint64_t n, std::uint64_t workers) {
    std::vector<std::uint64_t> sizes;
    std::uint64_t next = 0;
    for (std::uint64_t i = 0; i < chunk_count(n, workers); ++i) {
        const auto c = chunk_bounds(n, workers, i);
        EXPECT_EQ(c.begin, next);
        sizes.push_back(c.end - c.begin);
        next = c.end;
    }
    EXPECT_EQ(next, n);
    return sizes;
}

TEST_F(ParallelRunner, ChunksAreContiguousAndBalanced) {
    using V = std::vector<std::uint64_t>;
    // The first n % workers chunks take one job more: 11 on 4 gives 3, 3, 3, 2, and 145 on 8 gives
    // one 19 and seven 18s. Fewer jobs than workers give one chunk per job, and 0 workers count as
    // one.
    const struct { std::uint64_t n, workers; V sizes; } cases[] = {
        {0, 4, {}},           {1, 16, {1}},         {10, 0, {10}},       {10, 1, {10}},
        {3, 4, {1, 1, 1}},    {4, 4, {1, 1, 1, 1}}, {7, 4, {2, 2, 2, 1}}, {8, 4, {2, 2, 2, 2}},
        {9, 4, {3, 2, 2, 2}}, {11, 4, {3, 3, 3, 2}}, {144, 8, V(8, 18)},  {145, 8, {19, 18, 18, 18, 18, 18, 18, 18}},
    };
    for (const auto& c : cases) EXPECT_EQ(chunk_sizes(c.n, c.workers), c.sizes) << c.n << " on " << c.workers;
}

TEST_F(ParallelRunner, SmallWorkStaysOnTheCallingThread) {
    const std::uint64_t w = workers(4);
    // A further worker needs a full share of work: by 100, 199 stays at one and 200 gives two. The
    // result is at least one and at most w, and a share of 0 sets no threshold. The rows use w
    // because the count in effect may be below 4.
    const struct { std::uint64_t work, per_worker, workers; } cases[] = {
        {0, 100, 1}, {199, 100, 1}, {200, 100, std::min<std::uint64_t>(2, w)}, {1000000, 100, w}, {5, 0, w},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Task_Helpers::workers_for(c.work, c.per_worker), c.workers) << c.work << " by " << c.per_worker;
    // With the flag off, even one unit of work gets all workers. TearDown does not reset the flag,
    // so it must be set back before the test ends.
    Task_Helpers::small_work_on_caller = false;
    EXPECT_EQ(Task_Helpers::workers_for(1, 100), w);
    Task_Helpers::small_work_on_caller = true;
}

// Which thread ran each job, and in which order.
struct Trace {
    // All vectors get their full size up front, so jobs on different threads write to separate
    // elements without a lock; only the clock is shared, and it is atomic.
    explicit Trace(std::uint64_t n) : thread(n), stamp(n), runs(n) {}
    void record(std::uint64_t i) {
        thread[i] = std::this_thread::get_id();
        // The atomic increment hands out each stamp once, so two jobs can be ordered by comparing
        // stamps.
        stamp[i] = clock++;
        ++runs[i];
    }
    std::vector<std::thread::id> thread;
    std::vector<std::uint64_t> stamp;
    std::vector<int> runs;
    std::atomic<std::uint64_t> clock{0};
};

TEST_F(ParallelRunner, EveryJobRunsOnceAndEachChunkInOrderOnOneThread) {
    for (const std::uint64_t asked : {1, 2, 3, 4, 8, 16}) {
        const std::uint64_t w = workers(asked);
        for (const std::uint64_t n : {0, 1, 3, 4, 7, 9, 11, 144, 1000}) {
            Trace t(n);
            run_in_parallel(n, [&t](std::uint64_t i) { t.record(i); });
            for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(t.runs[i], 1) << "job " << i << " of " << n;
            // With one worker or at most one job the whole range counts as a single chunk, which
            // must run on the calling thread.
            const bool inline_run = w <= 1 || n <= 1;
            std::set<std::thread::id> threads(t.thread.begin(), t.thread.end());
            EXPECT_LE(threads.size(), std::min<std::uint64_t>(n, w));
            for (std::uint64_t c = 0; c < chunk_count(n, inline_run ? 1 : w); ++c) {
                const auto r = chunk_bounds(n, inline_run ? 1 : w, c);
                // Each job is compared with the first of its chunk for the thread and with its
                // predecessor for the order. For 7 jobs on 4 workers the pairs are 0-1, 2-3 and
                // 4-5; job 6 is alone. Nothing is asked about the order between chunks.
                for (std::uint64_t i = r.begin + 1; i < r.end; ++i) {
                    EXPECT_EQ(t.thread[i], t.thread[r.begin]) << n << " jobs, " << w << " workers, job " << i;
                    EXPECT_LT(t.stamp[i - 1], t.stamp[i]);
                }
            }
            if (inline_run) {
                for (std::uint64_t i = 0; i < n; ++i) EXPECT_EQ(t.thread[i], std::this_thread::get_id());
            }
        }
    }
}

// Carries the job's index, so that a test can tell whose exception came out.
struct Job_Failure : std::runtime_error {
    explicit Job_Failure(std::uint64_t i) : std::runtime_error(std::to_string(i)), index(i) {}
    std::uint64_t index;
};

TEST_F(ParallelRunner, TheLowestThrowingJobIsRethrownAfterEveryStartedJobEnded) {
    using V = std::vector<std::uint64_t>;
    const struct { std::uint64_t n; V throwing; } cases[] = {
        {6, {1}}, {6, {4, 0}}, {6, {5, 2}}, {12, {11, 7, 3}}, {12, {9}},
    };
    for (const std::uint64_t asked : {1, 2, 3, 4, 8}) {
        const std::uint64_t w = workers(asked);
        for (const auto& c : cases) {
            // Threads write neighbouring elements at once, so this is a vector of int:
            // vector<bool> packs its flags into shared words, and such writes would race. throws
            // may be packed because the jobs only read it.
            std::vector<int> ran(c.n, 0);
            std::vector<bool> throws(c.n, false);
            for (auto i : c.throwing) throws[i] = true;
            try {
                run_in_parallel(c.n, [&](std::uint64_t i) {
                    // Pauses of 0, 200 or 400 microseconds vary the order in which jobs on
                    // different threads end.
                    std::this_thread::sleep_for(std::chrono::microseconds(i % 3 * 200));
                    ran[i] = 1;
                    if (throws[i]) throw Job_Failure(i);
                });
                ADD_FAILURE() << "no exception";
            } catch (const Job_Failure& e) {
                EXPECT_EQ(e.index, *std::min_element(c.throwing.begin(), c.throwing.end()));
            }
            // Every chunk runs up to its first throwing job, and no further.
            const std::uint64_t cw = w <= 1 ? 1 : w;
            for (std::uint64_t k = 0; k < chunk_count(c.n, cw); ++k) {
                const auto r = chunk_bounds(c.n, cw, k);
                bool stopped = false;
                for (std::uint64_t i = r.begin; i < r.end; ++i) {
                    EXPECT_EQ(ran[i], stopped ? 0 : 1) << "job " << i << " with " << w << " workers";
                    // Updated after the check, because a throwing job marks itself as run first.
                    // For 12 jobs on 4 workers with 3, 7 and 11 throwing, the chunks hold three
                    // jobs each: 4, 5 and 8 must not run, all others must, and 3 is the index
                    // caught.
                    stopped = stopped || throws[i];
                }
            }
        }
    }
}

TEST_F(ParallelRunner, AListOfFunctionsRunsThroughTheSameRoad) {
    workers(3);
    std::vector<int> out(6, 0);
    std::vector<std::function<void()>> jobs;
    // i is captured by value, since the jobs run after this loop has ended.
    for (int i = 0; i < 6; ++i) jobs.emplace_back([&out, i] { out[i] = i * i; });
    run_in_parallel(jobs);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 4, 9, 16, 25}));

    // Calling an empty std::function throws std::bad_function_call, which has to reach the caller
    // like any job's exception.
    jobs[4] = nullptr;
    EXPECT_THROW(run_in_parallel(jobs), std::bad_function_call);
    std::vector<std::function<void()>> none;
    run_in_parallel(none);
}

TEST_F(ParallelRunner, NestedCallsFinishAndPassTheirFailuresOut) {
    for (const std::uint64_t asked : {2, 4, 8}) {
        workers(asked);
        // Three levels, more outer jobs than workers: every level waits on others.
        std::vector<std::vector<std::uint64_t>> out(10, std::vector<std::uint64_t>(300, 0));
        // Each slot has one writer: 10 * j + k covers 0 to 299 once. For i = 2, j = 3, k = 4 slot
        // 34 of row 2 gets 2034.
        run_in_parallel(10, [&](std::uint64_t i) {
            run_in_parallel(30, [&](std::uint64_t j) {
                run_in_parallel(10, [&](std::uint64_t k) { out[i][10 * j + k] = 1000 * i + 10 * j + k; });
            });
        });
        for (std::uint64_t i = 0; i < 10; ++i)
            for (std::uint64_t j = 0; j < 300; ++j) ASSERT_EQ(out[i][j], 1000 * i + j);

        try {
            run_in_parallel(5, [&](std::uint64_t i) {
                run_in_parallel(40, [&](std::uint64_t j) {
                    // Outer jobs 2, 3 and 4 all fail, each first at j = 3. The inner call passes
                    // out its lowest, the outer call the lowest of those: 100 * 2 + 3 = 203.
                    if (i >= 2 && j % 7 == 3) throw Job_Failure(100 * i + j);
                });
            });
            ADD_FAILURE() << "no exception";
        } catch (const Job_Failure& e) {
            EXPECT_EQ(e.index, 203u);
        }
    }
}

TEST_F(ParallelRunner, ThePoolFollowsTheWorkerCountAndACallAllocatesNothing) {
    const std::uint64_t w = workers(4);
    std::vector<double> out(144);
    auto job = [&out](std::uint64_t i) { out[i] = 0.5 * static_cast<double>(i); };
    // This first call has the pool's threads made, so their allocations fall outside the count
    // below.
    run_in_parallel(out.size(), job);
    // The caller takes a share of the work itself, so the pool needs one thread less than there
    // are workers.
    EXPECT_EQ(Task_Helpers::pool_threads(), w - 1);
    {
        const Allocation_Count count;
        for (int k = 0; k < 20; ++k) run_in_parallel(out.size(), job);
        EXPECT_EQ(count.made(), 0u);
    }
    workers(2);
    run_in_parallel(out.size(), job);
    EXPECT_EQ(Task_Helpers::pool_threads(), 1u);
    for (std::uint64_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], 0.5 * static_cast<double>(i));
}

TEST_F(ParallelRunner, ACallToASleepingPoolWakesAThreadForEveryChunk) {
    // Every job waits until all the call's jobs have begun: the call finishes
    // only if each chunk got a thread of its own, although the pool's threads
    // were asleep and a call wakes no more of them than its chunks need. (The
    // bound on the wait is only against a call that never wakes enough.)
    workers(8);
    run_in_parallel(8, [](std::uint64_t) {});  // the pool's threads made
    for (const std::uint64_t n : {2, 3, 8}) {
        wait_until_the_pool_sleeps();
        std::atomic<std::uint64_t> begun{0};
        std::atomic<bool> all_met{true};
        run_in_parallel(n, [&](std::uint64_t) {
            // Counted before the wait; a job that waited first would hold up all the others.
            ++begun;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (begun.load() < n)
                if (std::chrono::steady_clock::now() > end) {
                    all_met = false;
                    return;
                } else {
                    std::this_thread::yield();
                }
        });
        EXPECT_TRUE(all_met.load()) << n << " jobs";
    }
}

TEST_F(ParallelRunner, BackToBackCallsHandTheirWritesOnWhateverRunsThem) {
    // Each call reads what the call before it wrote (on other threads), the
    // worker count changes between calls, and some calls come when the workers
    // have gone to sleep: every hand-over between the caller and the pool is
    // exercised, with more jobs than workers and nested calls.
    const std::uint64_t jobs = 97;
    std::vector<std::uint64_t> a(jobs, 1), b(jobs, 0), nested(3 * jobs, 0);
    // The length 7 shares no factor with the sleep interval of 10, so the waits meet different
    // counts: round 9 has 8 workers, round 19 has 2, round 29 has 3.
    const std::uint64_t counts[] = {2, 3, 8, 1, 4, 2, 6};
    for (int round = 0; round < 60; ++round) {
        workers(counts[round % 7]);
        if (round % 10 == 9) wait_until_the_pool_sleeps();
        // Within a round a is only read, and job i alone writes b[i] and the three nested slots
        // from 3 * i, so the jobs need no locks.
        run_in_parallel(jobs, [&](std::uint64_t i) {
            b[i] = a[i] + a[(i + 1) % jobs];
            if (i % 16 == 0) {
                run_in_parallel(3, [&](std::uint64_t k) { nested[3 * i + k] = k * a[(i + k) % jobs]; });
                // Reads the slots right after the nested call, which must have finished all three
                // jobs by then.
                for (std::uint64_t k = 0; k < 3; ++k) b[i] += nested[3 * i + k];
            }
        });
        a.swap(b);
    }
    // The same recurrence on this thread alone.
    std::vector<std::uint64_t> x(jobs, 1), y(jobs, 0);
    // Needs no nested array: the k-th term is added directly. Should the sums pass 64 bits,
    // unsigned arithmetic wraps alike on both sides, so the comparison still holds.
    for (int round = 0; round < 60; ++round) {
        for (std::uint64_t i = 0; i < jobs; ++i) {
            y[i] = x[i] + x[(i + 1) % jobs];
            if (i % 16 == 0)
                for (std::uint64_t k = 0; k < 3; ++k) y[i] += k * x[(i + k) % jobs];
        }
        x.swap(y);
    }
    EXPECT_EQ(a, x);
}

}  // namespace
