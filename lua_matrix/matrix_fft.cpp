#include "lua_matrix/matrix_fft.hpp"

#include <fftw3.h>

#include <climits>
#include <cstring>
#include <map>
#include <tuple>

#include "base/exceptions.hpp"
#include "core/worker_threads.hpp"

namespace Undo_UI::Matrix_System {

namespace {

using Eigen::Index;

// Transforms below this many elements run on one thread: splitting them costs
// more than it gains.
constexpr Index k_min_parallel_size = Index{1} << 15;
// Work buffers up to this many elements are kept between calls.
constexpr Index k_max_kept_buffer = Index{1} << 21;
// Plans kept before the cache starts afresh.
constexpr std::size_t k_max_plans = 64;

// The shape of a transform of an R x K column-major array: one sequence of
// R*K elements, or the two-dimensional transform (FFTW's row-major K x R).
bool is_one_dimensional(Index R, Index K) { return R <= 1 || K < 2; }

struct PlanKey {
    Index rows;
    Index cols;
    int sign;
    int threads;
    bool operator<(const PlanKey& o) const {
        return std::tie(rows, cols, sign, threads) < std::tie(o.rows, o.cols, o.sign, o.threads);
    }
};

// FFTW's aligned storage, released with fftw_free.
struct Buffer {
    fftw_complex* data = nullptr;
    Index capacity = 0;
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { release(); }
    void release() {
        if (data) fftw_free(data);
        data = nullptr;
        capacity = 0;
    }
    double* get(Index n) {
        if (n > capacity) {
            release();
            data = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * static_cast<std::size_t>(n)));
            if (!data) throw std::bad_alloc();
            capacity = n;
        }
        return reinterpret_cast<double*>(data);
    }
    void trim() {
        if (capacity > k_max_kept_buffer) release();
    }
};

// The process-wide plan cache and work buffers. FFTW's planner is not thread
// safe; every transform runs on the main thread.
class k_FFT_Plans {
public:
    k_FFT_Plans() { threads_ok_ = fftw_init_threads() != 0; }

    fftw_plan plan(Index R, Index K, int sign, int threads) {
        if (!threads_ok_) threads = 1;
        const PlanKey key{R, K, sign, threads};
        const auto found = plans_.find(key);
        if (found != plans_.end()) return found->second;
        if (plans_.size() >= k_max_plans) clear();
        // Planning with FFTW_ESTIMATE does not touch the arrays; executions use
        // other arrays of the same (FFTW) alignment.
        const Index n = R * K;
        double* a = in.get(n);
        double* b = out.get(n);
        if (threads_ok_) fftw_plan_with_nthreads(threads);
        auto* ca = reinterpret_cast<fftw_complex*>(a);
        auto* cb = reinterpret_cast<fftw_complex*>(b);
        const fftw_plan p = is_one_dimensional(R, K)
                                ? fftw_plan_dft_1d(static_cast<int>(n), ca, cb, sign, FFTW_ESTIMATE)
                                : fftw_plan_dft_2d(static_cast<int>(K), static_cast<int>(R), ca, cb, sign,
                                                   FFTW_ESTIMATE);
        if (p == nullptr) throw APPception("FFT planning failed!");
        plans_.emplace(key, p);
        return p;
    }
    std::size_t size() const { return plans_.size(); }

    Buffer in;
    Buffer out;

private:
    void clear() {
        for (auto& [k, p] : plans_) fftw_destroy_plan(p);
        plans_.clear();
    }
    bool threads_ok_ = false;
    std::map<PlanKey, fftw_plan> plans_;
};

k_FFT_Plans& fft_plans() {
    static k_FFT_Plans* plans = new k_FFT_Plans();  // outlives every static
    return *plans;
}

int thread_count(Index n) {
    if (n < k_min_parallel_size) return 1;
    std::uint64_t w = get_worker_threads();
    const std::uint64_t cap = 8 * hardware_concurrency();
    if (w > cap) w = cap;
    if (w < 1) w = 1;
    return static_cast<int>(w > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : w);
}

// Checks the shape and runs the transform between the shared work buffers:
// fill(in) writes the input, the result is left in the returned buffer.
template <class Fill> const double* run_transform(Index R, Index K, bool inverse, Fill&& fill) {
    const Index n = R * K;
    if (n > INT_MAX) throw APPception("Matrix too large for FFT!");
    k_FFT_Plans& plans = fft_plans();
    const fftw_plan p = plans.plan(R, K, inverse ? FFTW_BACKWARD : FFTW_FORWARD, thread_count(n));
    double* in = plans.in.get(n);
    double* out = plans.out.get(n);
    fill(in);
    fftw_execute_dft(p, reinterpret_cast<fftw_complex*>(in), reinterpret_cast<fftw_complex*>(out));
    return out;
}

void release_buffers() {
    fft_plans().in.trim();
    fft_plans().out.trim();
}

// One column into the interleaved work array, rotated up by a rows:
// z[i] = x[(i + a) mod R].
void copy_in_column(const double* __restrict xr, const double* __restrict xi, double* __restrict z, Index R,
                    Index a) {
    const Index head = R - a;
    if (xi) {
        for (Index i = 0; i < head; ++i) {
            z[2 * i] = xr[a + i];
            z[2 * i + 1] = xi[a + i];
        }
        for (Index i = 0; i < a; ++i) {
            z[2 * (head + i)] = xr[i];
            z[2 * (head + i) + 1] = xi[i];
        }
    } else {
        for (Index i = 0; i < head; ++i) {
            z[2 * i] = xr[a + i];
            z[2 * i + 1] = 0.0;
        }
        for (Index i = 0; i < a; ++i) {
            z[2 * (head + i)] = xr[i];
            z[2 * (head + i) + 1] = 0.0;
        }
    }
}

// One column out of the interleaved result, rotated up by c rows and scaled.
void copy_out_column(const double* __restrict w, double* __restrict yr, double* __restrict yi, Index R, Index c,
                     double scale) {
    const Index head = R - c;
    for (Index i = 0; i < head; ++i) {
        yr[i] = scale * w[2 * (c + i)];
        yi[i] = scale * w[2 * (c + i) + 1];
    }
    for (Index i = 0; i < c; ++i) {
        yr[head + i] = scale * w[2 * i];
        yi[head + i] = scale * w[2 * i + 1];
    }
}

// The centred transform: the input rotated so that element (R/2, K/2) comes
// to the origin (ifftshift), transformed, and the result rotated so that its
// origin goes to (R/2, K/2) (fftshift). Both rotations are folded into the
// copies in and out, and so is the scale of the inverse.
std::pair<Lua_Matrix, Lua_Matrix> centred(const Eigen::MatrixXd& re, const Eigen::MatrixXd* im, bool inverse) {
    const Index R = re.rows();
    const Index K = re.cols();
    if (R < 2 && K < 2 && R * K == 0) throw E_ception(Eigen_Check::coefficient);
    Eigen::MatrixXd out_re(R, K);
    Eigen::MatrixXd out_im(R, K);
    if (R * K == 0) return {Lua_Matrix(std::move(out_re)), Lua_Matrix(std::move(out_im))};

    struct Release {
        ~Release() { release_buffers(); }
    } release;
    const Index a = R / 2;  // ifftshift
    const Index b = K / 2;
    const int threads = thread_count(R * K);
    const double* w = run_transform(R, K, inverse, [&](double* z) {
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
        for (Index j = 0; j < K; ++j) {
            const Index sj = (j + b) % K;
            copy_in_column(re.data() + sj * R, im ? im->data() + sj * R : nullptr, z + 2 * j * R, R, a);
        }
    });
    const double scale = inverse ? 1.0 / static_cast<double>(R * K) : 1.0;
    const Index c = (R + 1) / 2;  // fftshift
    const Index d = (K + 1) / 2;
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
    for (Index j = 0; j < K; ++j)
        copy_out_column(w + 2 * ((j + d) % K) * R, out_re.data() + j * R, out_im.data() + j * R, R, c, scale);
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
    struct Release {
        ~Release() { release_buffers(); }
    } release;
    const double* w = run_transform(R, K, inverse, [&](double* in) {
        std::memcpy(in, z.data(), sizeof(std::complex<double>) * static_cast<std::size_t>(R * K));
    });
    const double scale = inverse ? 1.0 / static_cast<double>(R * K) : 1.0;
    for (Index k = 0; k < R * K; ++k) result.data()[k] = scale * std::complex<double>(w[2 * k], w[2 * k + 1]);
    return result;
}

std::size_t fft_plan_count() { return fft_plans().size(); }

}  // namespace Undo_UI::Matrix_System
