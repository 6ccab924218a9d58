#include "core/parallel_runner.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "core/worker_threads.hpp"

namespace Task_Helpers {

std::uint64_t chunk_count(std::uint64_t jobs, std::uint64_t workers) {
    return std::min(jobs, std::max<std::uint64_t>(workers, 1));
}

k_Chunk chunk_bounds(std::uint64_t jobs, std::uint64_t workers, std::uint64_t index) {
    const std::uint64_t chunks = chunk_count(jobs, workers);
    const std::uint64_t q = jobs / chunks;
    const std::uint64_t r = jobs % chunks;
    const std::uint64_t begin = index * q + std::min(index, r);
    return {begin, begin + q + (index < r ? 1 : 0)};
}

namespace {

// Chunks running on this thread now: above 0 inside a job, where a call is nested.
thread_local unsigned running_depth = 0;

struct Running {
    Running() noexcept { ++running_depth; }
    ~Running() { --running_depth; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
};

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Waits without sleeping, for at most `limit`, until done() holds. Back-to-back
// calls (a trace per iteration step) then find their workers awake instead of
// paying a wake-up each.
template <class Done>
bool spin_until(Done done, std::chrono::microseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (unsigned k = 1;; ++k) {
        if (done()) return true;
        cpu_relax();
        if (k % 64 == 0 && std::chrono::steady_clock::now() >= end) return false;
    }
}

constexpr std::chrono::microseconds k_idle_spin{100};
constexpr std::chrono::microseconds k_wait_spin{200};

// Guards a few loads and stores: never held across a job, so waiting for it is
// spinning, not sleeping (a sleeping mutex costs a wake-up per contended claim).
class Spin_Lock {
public:
    void lock() noexcept {
        unsigned k = 0;
        while (held.exchange(true, std::memory_order_acquire)) {
            while (held.load(std::memory_order_relaxed)) {
                cpu_relax();
                if (++k % 1024 == 0) std::this_thread::yield();  // the holder may be preempted
            }
        }
    }
    void unlock() noexcept { held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held{false};
};

// One call's chunks, on the caller's stack. `claimed`, the failure and the queue
// links are guarded by the pool's queue lock. `finished` counts the chunks that
// have ended; a thread touches the batch no more after adding its chunk to it.
struct Batch {
    Batch(k_Job_Range j, std::uint64_t n, std::uint64_t w) noexcept
        : job(j), jobs(n), workers(w), chunks(chunk_count(n, w)) {}

    const k_Job_Range job;
    const std::uint64_t jobs;
    const std::uint64_t workers;
    const std::uint64_t chunks;
    std::uint64_t claimed = 0;
    std::atomic<std::uint64_t> finished{0};
    std::uint64_t failed_at = std::numeric_limits<std::uint64_t>::max();
    std::exception_ptr failure;
    // Place in the pool's queue while chunks are unclaimed.
    Batch* prev = nullptr;
    Batch* next = nullptr;
    bool queued = false;
};

class Pool {
public:
    // Makes the pool hold `count` threads (fewer when the system refuses more).
    void fit(std::uint64_t count);
    std::uint64_t size() const { return live.load(); }
    std::uint64_t asleep() const { return sleepers.load(); }
    // Runs every chunk of b, on the pool and on the calling thread.
    void run(Batch& b);

private:
    void worker(std::uint64_t index);
    bool retired(std::uint64_t index) const { return index >= wanted.load(); }
    // Under the queue lock: the next chunk of b (b leaves the queue with its last
    // one), or false when none is left.
    bool claim(Batch& b, std::uint64_t& chunk);
    void enqueue(Batch& b);
    void unlink(Batch& b);
    void run_chunk(Batch& b, std::uint64_t chunk);
    // Wakes up to `wanted_count` sleeping workers (every one for a resize).
    void wake_workers(std::uint64_t wanted_count = std::numeric_limits<std::uint64_t>::max());

    // Each group on a cache line of its own: the idle workers poll `queued`
    // and `wanted` while chunks are claimed under the lock and counted off
    // as they finish, which would otherwise take the polled line away from
    // them at every step.
    alignas(64) Spin_Lock queue_lock;
    Batch* head = nullptr;
    Batch* tail = nullptr;
    alignas(64) std::atomic<std::uint64_t> queued{0};  // batches with unclaimed chunks
    std::atomic<std::uint64_t> wanted{0};              // workers from this index on leave
    alignas(64) std::atomic<std::uint32_t> posted{0};  // bumped on every post and resize
    std::atomic<std::uint32_t> sleepers{0};            // workers waiting on `posted`
    alignas(64) std::atomic<std::uint32_t> completed{0};  // bumped after every finished chunk
    alignas(64) std::atomic<std::uint64_t> live{0};

    std::mutex resizing;  // one resize at a time
    std::vector<std::thread> threads;
};

// Never destroyed: rays may be traced while static objects are torn down.
Pool& pool() {
    static Pool* p = new Pool;
    return *p;
}

void Pool::wake_workers(std::uint64_t wanted_count) {
    posted.fetch_add(1);
    // A batch of a few chunks wakes no more workers than it has chunks for the
    // others: each woken thread costs a wake-up, and those left asleep lose
    // nothing (the calling thread takes whatever chunk nobody claimed).
    const std::uint32_t sleeping = sleepers.load();
    if (sleeping == 0) return;
    if (wanted_count >= sleeping) {
        posted.notify_all();
        return;
    }
    for (std::uint64_t i = 0; i < wanted_count; ++i) posted.notify_one();
}

void Pool::fit(std::uint64_t count) {
    const std::lock_guard<std::mutex> one(resizing);
    if (threads.size() == count) return;
    wanted = count;
    if (threads.size() > count) {
        wake_workers();
        for (std::uint64_t i = count; i < threads.size(); ++i) threads[i].join();
        threads.resize(count);
    } else {
        try {
            threads.reserve(count);
            while (threads.size() < count) threads.emplace_back(&Pool::worker, this, threads.size());
        } catch (const std::exception&) {
            // No more threads (or no memory for them): work with those there are.
            wanted = threads.size();
        }
    }
    live = threads.size();
}

bool Pool::claim(Batch& b, std::uint64_t& chunk) {
    if (b.claimed == b.chunks) return false;
    chunk = b.claimed++;
    if (b.claimed == b.chunks) unlink(b);
    return true;
}

void Pool::enqueue(Batch& b) {
    b.prev = tail;
    b.next = nullptr;
    if (tail)
        tail->next = &b;
    else
        head = &b;
    tail = &b;
    b.queued = true;
    queued.fetch_add(1);
}

void Pool::unlink(Batch& b) {
    if (!b.queued) return;
    if (b.prev)
        b.prev->next = b.next;
    else
        head = b.next;
    if (b.next)
        b.next->prev = b.prev;
    else
        tail = b.prev;
    b.queued = false;
    queued.fetch_sub(1);
}

void Pool::run_chunk(Batch& b, std::uint64_t chunk) {
    const k_Chunk range = chunk_bounds(b.jobs, b.workers, chunk);
    std::uint64_t i = range.begin;
    try {
        const Running inside;
        b.job(i, range.end);
    } catch (...) {
        const std::lock_guard<Spin_Lock> hold(queue_lock);
        if (i < b.failed_at) {
            b.failed_at = i;
            b.failure = std::current_exception();
        }
    }
    b.finished.fetch_add(1);  // the last touch of b
    completed.fetch_add(1);
    completed.notify_all();
}

void Pool::worker(std::uint64_t index) {
    for (;;) {
        if (retired(index)) return;
        Batch* b = nullptr;
        std::uint64_t chunk = 0;
        if (queued.load() != 0) {
            const std::lock_guard<Spin_Lock> hold(queue_lock);
            // A queued batch always has a chunk left.
            if (head) claim(*(b = head), chunk);
        }
        if (b) {
            run_chunk(*b, chunk);
            continue;
        }
        if (spin_until([&] { return queued.load() != 0 || retired(index); }, k_idle_spin)) continue;
        sleepers.fetch_add(1);
        const std::uint32_t seen = posted.load();
        if (queued.load() == 0 && !retired(index)) posted.wait(seen);
        sleepers.fetch_sub(1);
    }
}

void Pool::run(Batch& b) {
    {
        const std::lock_guard<Spin_Lock> hold(queue_lock);
        enqueue(b);
    }
    wake_workers(b.chunks - 1);
    // Work on this call's own chunks, then wait for those other threads took.
    for (std::uint64_t chunk = 0;;) {
        {
            const std::lock_guard<Spin_Lock> hold(queue_lock);
            if (!claim(b, chunk)) break;
        }
        run_chunk(b, chunk);
    }
    const auto done = [&b] { return b.finished.load() == b.chunks; };
    if (!spin_until(done, k_wait_spin)) {
        for (;;) {
            const std::uint32_t seen = completed.load();
            if (done()) break;
            completed.wait(seen);
        }
    }
    if (b.failure) std::rethrow_exception(b.failure);
}

}  // namespace

void run_indexed(std::uint64_t jobs, k_Job_Range job) {
    const std::uint64_t workers = get_worker_threads();
    if (workers <= 1 || jobs <= 1) {
        std::uint64_t i = 0;
        const Running inside;
        job(i, jobs);
        return;
    }
    Pool& p = pool();
    if (running_depth == 0) p.fit(workers - 1);
    Batch b(job, jobs, workers);
    p.run(b);
}

void run_in_parallel(std::vector<std::function<void()>>& jobs) {
    run_in_parallel(jobs.size(), [&jobs](std::uint64_t i) { jobs[i](); });
}

std::uint64_t pool_threads() { return pool().size(); }
std::uint64_t pool_threads_asleep() { return pool().asleep(); }

}  // namespace Task_Helpers
