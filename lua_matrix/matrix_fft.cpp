#include "lua_matrix/matrix_fft.hpp"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "base/exceptions.hpp"
#include "core/parallel_runner.hpp"
#include "core/worker_threads.hpp"

// How a transform runs. The real and imaginary parts of a Matrix live in two
// separate arrays, and FFTW wants the distance between such arrays fixed when
// the plan is made, so FFTW works only on buffers of our own:
//
//   one sequence (a row or a column of n): the sequence is gathered into one
//   interleaved buffer, transformed in place, and spread into the results;
//
//   R x K, two passes over blocks that fit in a core's cache:
//     1. a few whole columns are gathered from the arguments, transformed
//        along the column and spread, as columns, into the result arrays;
//     2. a few whole rows are gathered from the result arrays, side by side,
//        transformed along the row and spread back.
//   Each element is read and written once per pass, as by FFTW's own
//   two-dimensional plan; the blocks run on the parallel runner's workers
//   (FFTW's plans here are single-threaded; a single sequence gets FFTW's
//   threads).
//
// The centring shifts are folded into the gathers and spreads: a gather reads
// its source rotated (the input's centre to index 0), a spread writes its
// destination rotated (index 0 to the output's centre). The backward transform
// is the forward one with real and imaginary parts exchanged on the way in and
// on the way out, and its 1/N is applied on the last spread. So one plan of
// each shape serves both directions, and every plan is small and quick to
// measure.

namespace Undo_UI::Matrix_System {

namespace {

using Eigen::Index;

// Transforms below this many elements run on one thread: splitting them costs
// more than it gains.
constexpr Index k_min_parallel_size = Index{1} << 15;
// Pass 1 gathers about this many bytes of columns per block, at most
// k_max_block_columns columns.
constexpr Index k_column_block_bytes = Index{1} << 18;
constexpr Index k_max_block_columns = 64;
// Pass 2 gathers about this many bytes of rows per block, at most
// k_max_block_rows rows (whole cache lines of each column).
constexpr Index k_row_block_bytes = Index{1} << 21;
constexpr Index k_max_block_rows = 64;
// Padding, in complex values, of each element's group of rows in pass 2's
// buffer, so that FFTW's strides there are not a power of two.
constexpr Index k_row_pad = 2;
// Pass 2 reads and writes the result arrays a block's height at a time, one
// column after the other, a column length apart: the lines this many columns
// ahead are fetched early.
constexpr Index k_prefetch_columns = 16;
// Plans kept before the cache starts afresh.
constexpr std::size_t k_max_plans = 64;
// Planning time allowed for one measured plan, in seconds.
constexpr double k_measure_time_limit = 1.0;

// ---------------------------------------------------------------------------
// Plans.

// One FFTW execution: `count` sequences of length n of interleaved complex
// values; element k of sequence s lies at s*dist + k*stride, in the input and
// in the output.
struct Shape {
    Index n, count;
    Index in_stride, in_dist, out_stride, out_dist;
    bool in_place;
    auto tied() const { return std::tie(n, count, in_stride, in_dist, out_stride, out_dist, in_place); }
};

struct PlanKey {
    Shape shape;
    int threads;
    bool operator<(const PlanKey& o) const {
        return std::tuple_cat(shape.tied(), std::tie(threads)) < std::tuple_cat(o.shape.tied(), std::tie(o.threads));
    }
};

// FFTW's aligned storage, released with fftw_free.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    Buffer(Buffer&& o) noexcept : data_(o.data_), capacity_(o.capacity_) { o.data_ = nullptr, o.capacity_ = 0; }
    ~Buffer() { fftw_free(data_); }
    // Room for n complex values; when it grows, the new storage is zero.
    double* get(Index n) {
        if (n > capacity_) {
            fftw_free(data_);
            data_ = nullptr;
            capacity_ = 0;
            data_ = static_cast<double*>(fftw_malloc(2 * sizeof(double) * static_cast<std::size_t>(n)));
            if (!data_) throw std::bad_alloc();
            std::fill(data_, data_ + 2 * n, 0.0);
            capacity_ = n;
        }
        return data_;
    }

private:
    double* data_ = nullptr;
    Index capacity_ = 0;
};

// A plan held by the cache and by the transforms running on it.
using Plan = std::shared_ptr<std::remove_pointer_t<fftw_plan>>;

// A plan handed to a transform: whether the transform's time goes to the
// plan's account (k_FFT_Rent), and how long measuring it took in this call
// (not part of the transform's own time).
struct Plan_Use {
    Plan plan;
    PlanKey key;
    bool paying = false;
    double measuring = 0;
};
// Each transform returns the plans it ran on, for the account of their time.
using Plans_Used = std::array<Plan_Use, 2>;

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The process-wide plans. FFTW's planner (making and destroying plans, and its
// settings) is not thread safe: every planner call holds the one lock.
// Executing a plan is thread safe and needs no lock.
class k_FFT_Plans {
public:
    k_FFT_Plans() { threads_ok_ = fftw_init_threads() != 0; }

    // The plan for a shape under the policy; a new one is made on in and out,
    // which the caller owns: measuring overwrites them.
    Plan_Use plan(const Shape& shape, int threads, double* in, double* out) {
        std::map<PlanKey, Entry> retired;  // destroyed after the lock is released
        Plan dropped;                      // likewise
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!threads_ok_) threads = 1;
        const PlanKey key{shape, threads};
        auto it = plans_.find(key);
        if (it == plans_.end()) {
            if (plans_.size() >= k_max_plans) retired.swap(plans_);
            it = plans_.emplace(key, Entry{}).first;
        }
        Entry& e = it->second;
        Plan_Use use{nullptr, key, false, 0};
        switch (mode_) {
            case k_FFT_Planning::quick:
                use.plan = quick(e, key, in, out);
                break;
            case k_FFT_Planning::measured:
                if (!e.rent.final()) use.measuring = measure(e, key, k_measure_time_limit, in, out, dropped);
                use.plan = e.measured;
                break;
            case k_FFT_Planning::adaptive:
                if (e.rent.due()) use.measuring = measure(e, key, e.rent.time_limit(), in, out, dropped);
                use.plan = e.measured ? e.measured : quick(e, key, in, out);
                use.paying = !e.rent.final();
                break;
        }
        return use;
    }

    // A transform that ran on these plans took this long, less any measuring
    // it did: its cost is shared among the plans it paid on.
    void spent(const Plans_Used& used, double seconds) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const double cost = costs_.transform ? costs_.transform(seconds) : seconds;
        const auto paying = std::count_if(used.begin(), used.end(), [](const Plan_Use& u) { return u.paying; });
        for (const Plan_Use& u : used) {
            const auto it = u.paying ? plans_.find(u.key) : plans_.end();
            if (it != plans_.end()) it->second.rent.spent(cost / static_cast<double>(paying));
        }
    }

    k_FFT_Plan_Count count() {
        const std::lock_guard<std::mutex> lock(mutex_);
        k_FFT_Plan_Count c;
        for (const auto& [key, e] : plans_) {
            c.quick += e.quick ? 1 : 0;
            c.measured += e.measured ? 1 : 0;
            c.paid_seconds += e.rent.paid();
            c.planning_seconds += e.rent.planning();
        }
        return c;
    }

    void forget() {
        std::map<PlanKey, Entry> retired;  // destroyed after the lock is released
        const std::lock_guard<std::mutex> lock(mutex_);
        retired.swap(plans_);
        fftw_forget_wisdom();  // or measuring again would reuse what was measured
    }

    void set_mode(k_FFT_Planning mode) {
        const std::lock_guard<std::mutex> lock(mutex_);
        mode_ = mode;
    }
    k_FFT_Planning mode() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return mode_;
    }
    void set_costs(k_FFT_Costs costs) {
        const std::lock_guard<std::mutex> lock(mutex_);
        costs_ = std::move(costs);
    }

private:
    // A shape's plans: the quick one, the last measured one, and the account
    // that says when to measure.
    struct Entry {
        Plan quick;
        Plan measured;
        k_FFT_Rent rent{k_measure_time_limit};
    };

    // Called with the lock held.
    Plan quick(Entry& e, const PlanKey& key, double* in, double* out) {
        if (!e.quick) e.quick = make(key, FFTW_ESTIMATE, FFTW_NO_TIMELIMIT, in, out);
        return e.quick;
    }
    // A measured plan within limit seconds; returns the time it took. Only a
    // final one is kept: a planning cut short by its limit may have settled on
    // a plan slower than the quick one (what FFTW learnt shortens the next).
    // A plan let go goes to dropped, to be released without the lock.
    double measure(Entry& e, const PlanKey& key, double limit, double* in, double* out, Plan& dropped) {
        const Clock::time_point t0 = Clock::now();
        Plan p = make(key, FFTW_MEASURE, limit, in, out);
        const double took = seconds_since(t0);
        e.rent.planned(costs_.planning ? costs_.planning(took, limit) : took, limit);
        dropped = e.rent.final() ? std::exchange(e.measured, std::move(p)) : std::move(p);
        return took;
    }
    Plan make(const PlanKey& key, unsigned rigour, double limit, double* in, double* out) {
        const Shape& s = key.shape;
        const fftw_iodim64 dim{s.n, s.in_stride, s.out_stride};
        const fftw_iodim64 many{s.count, s.in_dist, s.out_dist};
        if (threads_ok_) fftw_plan_with_nthreads(key.threads);
        fftw_set_timelimit(limit);
        auto* i = reinterpret_cast<fftw_complex*>(in);
        auto* o = reinterpret_cast<fftw_complex*>(s.in_place ? in : out);
        const fftw_plan p = fftw_plan_guru64_dft(1, &dim, s.count > 1 ? 1 : 0, &many, i, o, FFTW_FORWARD, rigour);
        if (p == nullptr) throw APPception("FFT planning failed!");
        return Plan(p, [this](fftw_plan q) {
            const std::lock_guard<std::mutex> lock(mutex_);
            fftw_destroy_plan(q);
        });
    }

    std::mutex mutex_;
    bool threads_ok_ = false;
    k_FFT_Planning mode_ = k_FFT_Planning::adaptive;
    k_FFT_Costs costs_;
    std::map<PlanKey, Entry> plans_;
};

k_FFT_Plans& fft_plans() {
    static k_FFT_Plans* plans = new k_FFT_Plans();  // outlives every static
    return *plans;
}

void execute(const Plan& p, double* in, double* out) {
    fftw_execute_dft(p.get(), reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
}

// The work buffers of the transforms started on this thread, one per worker;
// kept for the next transform.
std::vector<Buffer>& work_buffers(int workers, Index size) {
    thread_local std::vector<Buffer> buffers;
    if (buffers.size() < static_cast<std::size_t>(workers)) buffers.resize(static_cast<std::size_t>(workers));
    for (int t = 0; t < workers; ++t) buffers[static_cast<std::size_t>(t)].get(size);
    return buffers;
}

// Hands out the indices 0 .. count-1 one at a time to whichever worker asks,
// so that a worker the system holds back delays only its own block.
class Counter {
public:
    explicit Counter(Index count) : count_(count) {}
    bool next(Index& i) {
        i = next_.fetch_add(1, std::memory_order_relaxed);
        return i < count_;
    }

private:
    const Index count_;
    std::atomic<Index> next_{0};
};

int worker_count(Index n) {
    if (n < k_min_parallel_size) return 1;
    const std::uint64_t w = std::max<std::uint64_t>(get_worker_threads(), 1);
    return static_cast<int>(std::min<std::uint64_t>(w, INT_MAX));
}

// ---------------------------------------------------------------------------
// Gathers and spreads.

const double* advanced(const double* p, Index k) { return p ? p + k : nullptr; }

// dst[2i], dst[2i+1] = re[i], im[i] for i < count; a missing part reads as 0.
void interleave(const double* __restrict re, const double* __restrict im, double* __restrict dst, Index count) {
    if (re && im) {
        for (Index i = 0; i < count; ++i) {
            dst[2 * i] = re[i];
            dst[2 * i + 1] = im[i];
        }
    } else if (re || im) {
        const double* __restrict p = re ? re : im;
        const int at = re ? 0 : 1;
        for (Index i = 0; i < count; ++i) {
            dst[2 * i + at] = p[i];
            dst[2 * i + 1 - at] = 0.0;
        }
    } else {
        std::fill(dst, dst + 2 * count, 0.0);
    }
}

// re[i], im[i] = scale * (src[2i], src[2i+1]) for i < count.
void deinterleave(const double* __restrict src, double* __restrict re, double* __restrict im, Index count,
                  double scale) {
    for (Index i = 0; i < count; ++i) {
        re[i] = scale * src[2 * i];
        im[i] = scale * src[2 * i + 1];
    }
}

// Elements [begin, end) of a sequence of n rotated towards lower indices by
// shift: dst[i] = (re, im)[(i + shift) mod n].
void gather(const double* re, const double* im, Index n, Index shift, double* dst, Index begin, Index end) {
    const Index split = n - shift;  // destinations below it read i + shift
    if (begin < split) {
        const Index stop = std::min(end, split);
        interleave(advanced(re, begin + shift), advanced(im, begin + shift), dst + 2 * begin, stop - begin);
    }
    if (end > split) {
        const Index start = std::max(begin, split);
        interleave(advanced(re, start - split), advanced(im, start - split), dst + 2 * start, end - start);
    }
}

// Elements [begin, end) of the results, rotated the same way:
// (re, im)[k] = scale * src[(k + shift) mod n].
void spread(const double* src, Index n, Index shift, double* re, double* im, double scale, Index begin, Index end) {
    const Index split = n - shift;
    if (begin < split) {
        const Index stop = std::min(end, split);
        deinterleave(src + 2 * (begin + shift), re + begin, im + begin, stop - begin, scale);
    }
    if (end > split) {
        const Index start = std::max(begin, split);
        deinterleave(src + 2 * (start - split), re + start, im + start, end - start, scale);
    }
}

// ---------------------------------------------------------------------------
// The transform.

// An R x K complex array (column-major real and imaginary parts; a missing
// part is zero) and where its transform goes. The input is rotated by
// (in_rows, in_cols), the output by (out_rows, out_cols), as gather and spread
// do.
struct Job {
    const double* re;
    const double* im;
    double* out_re;
    double* out_im;
    Index R, K;
    Index in_rows, in_cols, out_rows, out_cols;
    double scale;
};

Plans_Used transform_sequence(const Job& job) {
    const Index n = job.R;
    const int workers = worker_count(n);
    double* z = work_buffers(1, n)[0].get(n);
    const Plan_Use use = fft_plans().plan(Shape{n, 1, 1, n, 1, n, true}, workers, z, z);
    const Plan& plan = use.plan;
    const Index chunk = (n + workers - 1) / workers;
    Task_Helpers::run_in_parallel(static_cast<std::uint64_t>(workers), [&](std::uint64_t t) {
        const Index chunk_begin = static_cast<Index>(t) * chunk;
        gather(job.re, job.im, n, job.in_rows, z, std::min(n, chunk_begin), std::min(n, chunk_begin + chunk));
    });
    execute(plan, z, z);
    Task_Helpers::run_in_parallel(static_cast<std::uint64_t>(workers), [&](std::uint64_t t) {
        const Index chunk_begin = static_cast<Index>(t) * chunk;
        spread(z, n, job.out_rows, job.out_re, job.out_im, job.scale, std::min(n, chunk_begin),
               std::min(n, chunk_begin + chunk));
    });
    return {use, Plan_Use{}};
}

// The cache lines of count doubles at p, fetched ahead.
void prefetch(const double* p, Index count) {
    for (Index k = 0; k < count; k += 8) __builtin_prefetch(p + k);
}

Plans_Used transform_2d(const Job& job) {
    const Index R = job.R, K = job.K;
    const Index cols = std::clamp(k_column_block_bytes / (16 * R), Index{1}, std::min(K, k_max_block_columns));
    const Index rows = std::clamp(k_row_block_bytes / (16 * K), Index{1}, std::min(R, k_max_block_rows));
    const Index wide = rows + k_row_pad;  // pass 2: element j of row r at j*wide + r
    const Index column_blocks = (K + cols - 1) / cols;
    const Index row_blocks = (R + rows - 1) / rows;
    const int workers =
        static_cast<int>(std::min<Index>(worker_count(R * K), std::max(column_blocks, row_blocks)));
    std::vector<Buffer>& buffers = work_buffers(workers, std::max(R * cols, K * wide));
    double* const scratch = buffers[0].get(0);
    const Plan_Use column_use = fft_plans().plan(Shape{R, cols, 1, R, 1, R, true}, 1, scratch, scratch);
    const Plan_Use row_use = fft_plans().plan(Shape{K, rows, wide, 1, wide, 1, true}, 1, scratch, scratch);
    const Plan& along_columns = column_use.plan;
    const Plan& along_rows = row_use.plan;

    // Pass 1 leaves the columns' transforms in the result arrays; pass 2 reads
    // them from there, a block of rows at a time, and writes the final values
    // over them.
    double* const mid_re = job.out_re;
    double* const mid_im = job.out_im;
    const Index split = K - job.out_cols;
    // One job per worker, each with its own buffer, taking blocks until none
    // is left; pass 2 starts when pass 1 has ended.
    Counter pass1(column_blocks), pass2(row_blocks);
    Task_Helpers::run_in_parallel(static_cast<std::uint64_t>(workers), [&](std::uint64_t t) {
        double* z = buffers[t].get(0);
        for (Index block; pass1.next(block);) {
            const Index j0 = block * cols;
            const Index nc = std::min(cols, K - j0);
            for (Index q = 0; q < nc; ++q) {
                const Index source = (j0 + q + job.in_cols) % K;
                gather(advanced(job.re, source * R), advanced(job.im, source * R), R, job.in_rows, z + 2 * q * R, 0,
                       R);
            }
            std::fill(z + 2 * nc * R, z + 2 * cols * R, 0.0);
            execute(along_columns, z, z);
            for (Index q = 0; q < nc; ++q)
                spread(z + 2 * q * R, R, job.out_rows, mid_re + (j0 + q) * R, mid_im + (j0 + q) * R, 1.0, 0, R);
        }
    });
    Task_Helpers::run_in_parallel(static_cast<std::uint64_t>(workers), [&](std::uint64_t t) {
        double* z = buffers[t].get(0);
        for (Index block; pass2.next(block);) {
            const Index i0 = block * rows;
            const Index nr = std::min(rows, R - i0);
            for (Index j = 0; j < K; ++j) {
                if (j + k_prefetch_columns < K) {
                    prefetch(mid_re + i0 + (j + k_prefetch_columns) * R, nr);
                    prefetch(mid_im + i0 + (j + k_prefetch_columns) * R, nr);
                }
                double* d = z + 2 * j * wide;
                interleave(mid_re + i0 + j * R, mid_im + i0 + j * R, d, nr);
                std::fill(d + 2 * nr, d + 2 * rows, 0.0);
            }
            execute(along_rows, z, z);
            for (Index l = 0; l < K; ++l) {
                if (l + k_prefetch_columns < K) {
                    prefetch(job.out_re + i0 + (l + k_prefetch_columns) * R, nr);
                    prefetch(job.out_im + i0 + (l + k_prefetch_columns) * R, nr);
                }
                const Index j = l < split ? l + job.out_cols : l - split;
                deinterleave(z + 2 * j * wide, job.out_re + i0 + l * R, job.out_im + i0 + l * R, nr, job.scale);
            }
        }
    });
    return {column_use, row_use};
}

// The transform of an R x K array into out_re/out_im (R x K, at least one
// element), centred or plain, forward or backward.
void transform(const double* re, const double* im, Index R, Index K, bool centred, bool inverse, double* out_re,
               double* out_im) {
    Job job{re, im, out_re, out_im, R, K, 0, 0, 0, 0, 1.0};
    if (R <= 1 || K < 2) {  // one sequence along its length
        job.R = R * K;
        job.K = 1;
    }
    if (centred) {
        job.in_rows = job.R / 2;  // the input's centre to index 0
        job.in_cols = job.K / 2;
        job.out_rows = (job.R + 1) / 2;  // index 0 to the output's centre
        job.out_cols = (job.K + 1) / 2;
    }
    if (inverse) {  // backward = forward with the parts exchanged both ways
        std::swap(job.re, job.im);
        std::swap(job.out_re, job.out_im);
        job.scale = 1.0 / static_cast<double>(R * K);
    }
    const Clock::time_point t0 = Clock::now();
    const Plans_Used used = job.K == 1 ? transform_sequence(job) : transform_2d(job);
    // The transform's time, less any measuring it did, is what it paid on
    // its plans that are not final.
    double took = seconds_since(t0);
    bool paying = false;
    for (const Plan_Use& u : used) {
        took -= u.measuring;
        paying = paying || u.paying;
    }
    if (paying) fft_plans().spent(used, std::max(took, 0.0));
}

std::pair<Lua_Matrix, Lua_Matrix> centred(const Eigen::MatrixXd& re, const Eigen::MatrixXd* im, bool inverse) {
    const Index R = re.rows();
    const Index K = re.cols();
    // The transform is centred on element (R / 2 + 1, K / 2 + 1), which these
    // shapes lack.
    if (R < 2 && K < 2 && R * K == 0)
        throw APPception("Matrix of " + std::to_string(R) + " x " + std::to_string(K) + " elements has no centre for " +
                         (inverse ? "IFFT" : "FFT") + "!");
    Eigen::MatrixXd out_re(R, K);
    Eigen::MatrixXd out_im(R, K);
    if (R * K > 0) transform(re.data(), im ? im->data() : nullptr, R, K, true, inverse, out_re.data(), out_im.data());
    return {Lua_Matrix(std::move(out_re)), Lua_Matrix(std::move(out_im))};
}

void check_parts(const Lua_Matrix& re, const Lua_Matrix& im, const char* message) {
    if (re.mat.rows() != im.mat.rows() || re.mat.cols() != im.mat.cols()) throw APPception(message);
}

}  // namespace

std::pair<Lua_Matrix, Lua_Matrix> matrix_dft(const Lua_Matrix& re, const Lua_Matrix& im) {
    check_parts(re, im, "Real and imaginary parts must have the same size for FFT!");
    return centred(re.mat, &im.mat, false);
}

std::pair<Lua_Matrix, Lua_Matrix> matrix_dft(const Lua_Matrix& re) { return centred(re.mat, nullptr, false); }

std::pair<Lua_Matrix, Lua_Matrix> matrix_idft(const Lua_Matrix& re, const Lua_Matrix& im) {
    check_parts(re, im, "Real and imaginary parts must have the same size for IFFT!");
    return centred(re.mat, &im.mat, true);
}

std::pair<Lua_Matrix, Lua_Matrix> matrix_idft(const Lua_Matrix& re) { return centred(re.mat, nullptr, true); }

Eigen::MatrixXcd matrix_fft(const Eigen::MatrixXcd& z, bool inverse) {
    const Index R = z.rows();
    const Index K = z.cols();
    Eigen::MatrixXcd result(R, K);
    if (R * K == 0) return result;
    const Eigen::MatrixXd re = z.real();
    const Eigen::MatrixXd im = z.imag();
    Eigen::MatrixXd out_re(R, K);
    Eigen::MatrixXd out_im(R, K);
    transform(re.data(), im.data(), R, K, false, inverse, out_re.data(), out_im.data());
    result.real() = out_re;
    result.imag() = out_im;
    return result;
}

void set_fft_planning(k_FFT_Planning mode) { fft_plans().set_mode(mode); }
k_FFT_Planning get_fft_planning() { return fft_plans().mode(); }
k_FFT_Plan_Count fft_plan_count() { return fft_plans().count(); }
void set_fft_costs(k_FFT_Costs costs) { fft_plans().set_costs(std::move(costs)); }
void forget_fft_plans() { fft_plans().forget(); }

}  // namespace Undo_UI::Matrix_System
