#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/exceptions.hpp"
#include "core/worker_threads.hpp"
#include "lua_matrix/matrix_fft.hpp"

using namespace Undo_UI::Matrix_System;
using cd = std::complex<double>;

namespace {

// The centred transform by its definition: origin of input and output at
// floor(n/2) of every dimension, sign -1 forward, 1/N on the inverse.
Eigen::MatrixXcd direct_dft(const Eigen::MatrixXcd& x, bool inverse, bool centred = true) {
    const Eigen::Index R = x.rows(), K = x.cols();
    const double sign = inverse ? 1.0 : -1.0;
    const Eigen::Index a = centred ? R / 2 : 0, b = centred ? K / 2 : 0;
    Eigen::MatrixXcd y = Eigen::MatrixXcd::Zero(R, K);
    for (Eigen::Index k = 0; k < R; ++k)
        for (Eigen::Index l = 0; l < K; ++l)
            for (Eigen::Index i = 0; i < R; ++i)
                for (Eigen::Index j = 0; j < K; ++j) {
                    const double phase = 2 * M_PI *
                                         (static_cast<double>((i - a) * (k - a) % R) / R +
                                          static_cast<double>((j - b) * (l - b) % K) / K);
                    y(k, l) += x(i, j) * std::polar(1.0, sign * phase);
                }
    if (inverse) y /= static_cast<double>(R * K);
    return y;
}

Eigen::MatrixXcd random_complex(Eigen::Index R, Eigen::Index K, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::MatrixXcd z(R, K);
    for (Eigen::Index k = 0; k < z.size(); ++k) z.data()[k] = cd(u(gen), u(gen));
    return z;
}

Eigen::MatrixXcd join(const std::pair<Lua_Matrix, Lua_Matrix>& p) {
    Eigen::MatrixXcd z(p.first.mat.rows(), p.first.mat.cols());
    z.real() = p.first.mat;
    z.imag() = p.second.mat;
    return z;
}

double rel_error(const Eigen::MatrixXcd& a, const Eigen::MatrixXcd& b) {
    return (a - b).norm() / std::max(1.0, b.norm());
}

template <class E> std::string message_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "";
}

struct Shape {
    Eigen::Index rows, cols;
};
const Shape k_shapes[] = {{1, 7}, {7, 1}, {5, 6}, {6, 5}, {4, 4}, {1, 1}, {3, 7}, {8, 1}, {1, 2}, {2, 9}};

}  // namespace

TEST(MatrixFFT, MatchesTheDirectCentredTransformForEveryShape) {
    unsigned seed = 1;
    for (const Shape& s : k_shapes) {
        const Eigen::MatrixXcd x = random_complex(s.rows, s.cols, seed++);
        const Lua_Matrix re(Eigen::MatrixXd(x.real())), im(Eigen::MatrixXd(x.imag()));
        const auto f = join(matrix_dft(re, im));
        const auto b = join(matrix_idft(re, im));
        EXPECT_LT(rel_error(f, direct_dft(x, false)), 1e-13) << s.rows << "x" << s.cols;
        EXPECT_LT(rel_error(b, direct_dft(x, true)), 1e-13) << s.rows << "x" << s.cols;
        // Real input alone: imaginary part zero.
        Eigen::MatrixXcd xr = x;
        xr.imag().setZero();
        EXPECT_LT(rel_error(join(matrix_dft(re)), direct_dft(xr, false)), 1e-13) << s.rows << "x" << s.cols;
        EXPECT_LT(rel_error(join(matrix_idft(re)), direct_dft(xr, true)), 1e-13) << s.rows << "x" << s.cols;
        // Inputs untouched.
        EXPECT_EQ(re.mat, x.real());
        EXPECT_EQ(im.mat, x.imag());
        // The plain transform.
        EXPECT_LT(rel_error(matrix_fft(x, false), direct_dft(x, false, false)), 1e-13);
        EXPECT_LT(rel_error(matrix_fft(x, true), direct_dft(x, true, false)), 1e-13);
    }
}

TEST(MatrixFFT, RoundTripsAndCentring) {
    unsigned seed = 100;
    for (const Shape& s : k_shapes) {
        const Eigen::MatrixXcd x = random_complex(s.rows, s.cols, seed++);
        const Lua_Matrix re(Eigen::MatrixXd(x.real())), im(Eigen::MatrixXd(x.imag()));
        const auto f = matrix_dft(re, im);
        EXPECT_LT(rel_error(join(matrix_idft(f.first, f.second)), x), 1e-12);
        const auto b = matrix_idft(re, im);
        EXPECT_LT(rel_error(join(matrix_dft(b.first, b.second)), x), 1e-12);

        // A unit impulse at the centre transforms to all ones; a constant v to
        // R*K*v at the centre.
        Lua_Matrix delta(s.rows, s.cols);
        delta.mat(s.rows / 2, s.cols / 2) = 1;
        const auto d = matrix_dft(delta);
        EXPECT_LT((d.first.mat.array() - 1).abs().maxCoeff(), 1e-14);
        EXPECT_LT(d.second.mat.norm(), 1e-14);
        const Lua_Matrix c(Eigen::MatrixXd::Constant(s.rows, s.cols, 2.5));
        const auto fc = matrix_dft(c);
        Eigen::MatrixXd expected = Eigen::MatrixXd::Zero(s.rows, s.cols);
        expected(s.rows / 2, s.cols / 2) = 2.5 * static_cast<double>(s.rows * s.cols);
        EXPECT_LT((fc.first.mat - expected).norm(), 1e-12);
        EXPECT_LT((join(matrix_idft(fc.first, fc.second)).real().array() - 2.5).abs().maxCoeff(), 1e-14);
    }
}

TEST(MatrixFFT, RowAndColumnGiveTheSameValues) {
    const Eigen::MatrixXcd x = random_complex(1, 9, 7);
    const Lua_Matrix row(Eigen::MatrixXd(x.real())), col(Eigen::MatrixXd(x.real().transpose()));
    const auto a = matrix_dft(row), b = matrix_dft(col);
    EXPECT_LT((a.first.mat.transpose() - b.first.mat).norm(), 1e-14);
    EXPECT_LT((a.second.mat.transpose() - b.second.mat).norm(), 1e-14);
}

TEST(MatrixFFT, SizesAndEmptyInputs) {
    const Lua_Matrix a(2, 3), b(3, 2);
    EXPECT_EQ(message_of<APPception>([&] { matrix_dft(a, b); }),
              "Real and imaginary parts must have the same size for FFT!");
    EXPECT_EQ(message_of<APPception>([&] { matrix_idft(a, b); }),
              "Real and imaginary parts must have the same size for IFFT!");
    for (const Shape& s : {Shape{0, 0}, Shape{0, 1}, Shape{1, 0}}) {
        const Lua_Matrix e(s.rows, s.cols);
        const std::string shape = std::to_string(s.rows) + " x " + std::to_string(s.cols);
        EXPECT_EQ(message_of<APPception>([&] { matrix_dft(e); }), "Matrix of " + shape + " elements has no centre for FFT!");
        EXPECT_EQ(message_of<APPception>([&] { matrix_idft(e, e); }),
                  "Matrix of " + shape + " elements has no centre for IFFT!");
    }
    for (const Shape& s : {Shape{0, 3}, Shape{4, 0}}) {
        const auto r = matrix_dft(Lua_Matrix(s.rows, s.cols));
        EXPECT_EQ(r.first.size(), (std::pair<std::size_t, std::size_t>(s.rows, s.cols)));
        EXPECT_EQ(r.second.size(), (std::pair<std::size_t, std::size_t>(s.rows, s.cols)));
    }
}

TEST(MatrixFFT, ResultsDoNotDependOnTheWorkerCount) {
    // Large enough to run on several threads; non-square and odd.
    const Eigen::MatrixXcd x = random_complex(257, 190, 11);
    const Lua_Matrix re(Eigen::MatrixXd(x.real())), im(Eigen::MatrixXd(x.imag()));
    set_worker_threads(1);
    const auto one = join(matrix_dft(re, im));
    set_worker_threads(0);
    const auto all = join(matrix_dft(re, im));
    set_worker_threads(3);
    const auto three = join(matrix_idft(re, im));
    set_worker_threads(1);
    EXPECT_LT(rel_error(all, one), 1e-14);
    EXPECT_LT(rel_error(three, join(matrix_idft(re, im))), 1e-14);
    // Spot check against the definition on one output element.
    cd y0 = 0;
    for (Eigen::Index i = 0; i < 257; ++i)
        for (Eigen::Index j = 0; j < 190; ++j)
            y0 += x(i, j) * std::polar(1.0, -2 * M_PI * (static_cast<double>((i - 128) * (3 - 128)) / 257 +
                                                        static_cast<double>((j - 95) * (5 - 95)) / 190));
    EXPECT_LT(std::abs(one(3, 5) - y0), 1e-10);
    EXPECT_LE(fft_plan_count().total(), 64u);
}

namespace {

// exp(2 pi i (f (m - a) / R + g (n - b) / K)) with the origin (a, b) at the
// centre: its centred transform is R*K at (a + f, b + g) (mod R, K) and zero
// elsewhere; its inverse transform is 1 at (a - f, b - g).
Eigen::MatrixXcd wave(Eigen::Index R, Eigen::Index K, Eigen::Index f, Eigen::Index g) {
    Eigen::MatrixXcd x(R, K);
    for (Eigen::Index m = 0; m < R; ++m)
        for (Eigen::Index n = 0; n < K; ++n)
            x(m, n) = std::polar(1.0, 2 * M_PI *
                                          (static_cast<double>((f * (m - R / 2)) % R) / static_cast<double>(R) +
                                           static_cast<double>((g * (n - K / 2)) % K) / static_cast<double>(K)));
    return x;
}
Eigen::MatrixXcd spike(Eigen::Index R, Eigen::Index K, Eigen::Index i, Eigen::Index j, double v) {
    Eigen::MatrixXcd y = Eigen::MatrixXcd::Zero(R, K);
    y(((i % R) + R) % R, ((j % K) + K) % K) = v;
    return y;
}
std::pair<Lua_Matrix, Lua_Matrix> parts(const Eigen::MatrixXcd& x) {
    return {Lua_Matrix(Eigen::MatrixXd(x.real())), Lua_Matrix(Eigen::MatrixXd(x.imag()))};
}

}  // namespace

// Shapes of several blocks with short last blocks both ways, and long single
// sequences, split over the workers; checked against the closed form.
TEST(MatrixFFT, LargeShapesMatchTheClosedForm) {
    struct Case {
        Eigen::Index rows, cols, f, g;
    };
    const Case cases[] = {{67, 130, 5, -17}, {300, 257, -31, 100}, {1, 40000, 0, 123}, {40001, 1, -4000, 0}};
    set_fft_planning(k_FFT_Planning::quick);  // the plans' kinds are the next test's matter
    for (std::uint64_t workers : {std::uint64_t{1}, std::uint64_t{0}}) {
        set_worker_threads(workers);
        for (const Case& c : cases) {
            const double N = static_cast<double>(c.rows * c.cols);
            const Eigen::MatrixXcd x = wave(c.rows, c.cols, c.f, c.g);
            const auto [re, im] = parts(x);
            const Eigen::Index a = c.rows / 2, b = c.cols / 2;
            const auto forward = join(matrix_dft(re, im));
            EXPECT_LT((forward - spike(c.rows, c.cols, a + c.f, b + c.g, N)).cwiseAbs().maxCoeff() / N, 1e-12)
                << c.rows << "x" << c.cols << " workers " << workers;
            const auto backward = join(matrix_idft(re, im));
            EXPECT_LT((backward - spike(c.rows, c.cols, a - c.f, b - c.g, 1.0)).cwiseAbs().maxCoeff(), 1e-12)
                << c.rows << "x" << c.cols << " workers " << workers;
            // And back again.
            const auto [fr, fi] = parts(forward);
            EXPECT_LT((join(matrix_idft(fr, fi)) - x).cwiseAbs().maxCoeff(), 1e-12) << c.rows << "x" << c.cols;
        }
    }
    set_worker_threads(1);
    set_fft_planning(k_FFT_Planning::adaptive);
}

// A measured plan and a quick one give the same transform to 1e-12 relative.
TEST(MatrixFFT, MeasuredAndQuickPlansAgree) {
    const Shape shapes[] = {{96, 80}, {33, 70}, {130, 67}, {1, 4096}, {1025, 1}};
    unsigned seed = 500;
    for (const Shape& s : shapes) {
        const auto [re, im] = parts(random_complex(s.rows, s.cols, seed++));
        forget_fft_plans();
        set_fft_planning(k_FFT_Planning::quick);
        const auto quick_f = join(matrix_dft(re, im)), quick_b = join(matrix_idft(re, im));
        EXPECT_EQ(fft_plan_count().measured, 0u);
        set_fft_planning(k_FFT_Planning::measured);
        const auto measured_f = join(matrix_dft(re, im)), measured_b = join(matrix_idft(re, im));
        EXPECT_GT(fft_plan_count().measured, 0u);
        EXPECT_LT(rel_error(measured_f, quick_f), 1e-12) << s.rows << "x" << s.cols;
        EXPECT_LT(rel_error(measured_b, quick_b), 1e-12) << s.rows << "x" << s.cols;
    }
    set_fft_planning(k_FFT_Planning::adaptive);
}

// The program's own policy, on costs the test sets, so that nothing depends on
// how fast the machine is. A 12 x 10 transform runs on two plans (along the
// columns and along the rows), which share each call's cost: h a plan. The
// calls run on quick plans until they have paid k_first_measure and the
// planning so far; each planning is allowed what they paid beyond it, and the
// measured plans come with the first planning that ends within its limit.
//   planning 4h: due after 17 calls (17h >= 1e-3 > 16h), it ends within its
//     limit of 17h: the measured plans from call 18 on;
//   planning 64h: cut short at its limit of 17h on call 18, at 17h again on
//     call 35 (paid 34h), at 34h on call 69 (paid 68h); allowed 68h on call
//     137, it ends there.
// A call on plans that are all final pays nothing. The backward transform
// shares the plans; the results agree throughout.
TEST(MatrixFFT, AdaptivePlanningMeasuresOnceTheQuickPlansHavePaid) {
    set_fft_planning(k_FFT_Planning::adaptive);
    const auto [re, im] = parts(random_complex(12, 10, 9));
    const Eigen::MatrixXcd x = re.mat.cast<cd>() + cd(0, 1) * im.mat.cast<cd>();
    const Eigen::MatrixXcd forward = direct_dft(x, false), backward = direct_dft(x, true);
    const double h = std::ldexp(1.0, -14);
    struct Case {
        double planning;
        int measured_on;
        std::vector<double> limits;  // of each planning of a plan
    };
    const Case cases[] = {{4 * h, 18, {17 * h}}, {64 * h, 137, {17 * h, 17 * h, 34 * h, 68 * h}}};
    for (const Case& c : cases) {
        std::vector<double> limits;
        set_fft_costs({[h](double) { return 2 * h; },
                       [&](double, double limit) {
                           limits.push_back(limit);
                           return std::min(c.planning, limit);  // the planner stops at its limit
                       }});
        forget_fft_plans();
        for (int call = 1; call <= c.measured_on + 3; ++call) {
            const bool inverse = call % 2 == 0;
            EXPECT_LT(rel_error(join(inverse ? matrix_idft(re, im) : matrix_dft(re, im)), inverse ? backward : forward),
                      1e-13)
                << "call " << call;
            const k_FFT_Plan_Count n = fft_plan_count();
            EXPECT_EQ(n.quick, 2u);
            ASSERT_EQ(n.measured, call < c.measured_on ? 0u : 2u) << "planning " << c.planning / h << "h, call " << call;
            EXPECT_EQ(n.paid_seconds, 2 * h * std::min(call, c.measured_on - 1)) << "call " << call;
            EXPECT_LE(n.planning_seconds, n.paid_seconds) << "call " << call;
        }
        std::vector<double> expected;  // the two plans in turn
        double planning = 0;
        for (const double limit : c.limits) {
            expected.insert(expected.end(), {limit, limit});
            planning += 2 * std::min(c.planning, limit);
        }
        EXPECT_EQ(limits, expected) << "planning " << c.planning / h << "h";
        EXPECT_EQ(fft_plan_count().planning_seconds, planning);
    }
    set_fft_costs({});
    forget_fft_plans();
}

// The policy against the cost of the best choice made in advance: quick plans
// for every call (n q), or the measured plan first (P + n b). Planning here
// takes the time the planner needs (P), or its limit when that is shorter; a
// planning cut short keeps what it found (reuse 1) or starts afresh next time
// (reuse 0), and its plan is no better than the quick one.
TEST(FFTRent, CostsAboutTwiceTheBestChoiceAtMost) {
    struct Case {
        double P, q, gain, reuse, bound;
    };
    const Case cases[] = {
        {5e-4, 5e-6, 1.5, 1, 2}, {5e-4, 0.015, 1.5, 1, 2}, {0.02, 1e-3, 1.0, 1, 2},  {0.3, 0.015, 1.5, 1, 2},
        {0.3, 5e-6, 1.2, 1, 2},  {0.7, 1e-3, 3.0, 1, 2},    {0.7, 0.015, 1.5, 0, 2}, {0.3, 1e-3, 3.0, 0, 3},
        {0.02, 5e-6, 3.0, 0, 3}, {0.9, 0.2, 2.0, 0.5, 2.5},
    };
    for (const Case& c : cases) {
        const double limit = 1.0, b = c.q / c.gain;
        k_FFT_Rent rent(limit);
        double cost = 0, remaining = c.P, worst = 0;
        bool measured = false;
        for (int n = 1; n <= 200000; ++n) {
            if (rent.due()) {
                const double allowed = rent.time_limit();
                EXPECT_GE(rent.paid(), k_FFT_Rent::k_first_measure);
                const double took = std::min(remaining, allowed);
                measured = remaining <= allowed;
                remaining = measured ? 0 : c.reuse > 0 ? remaining - c.reuse * allowed : c.P;
                rent.planned(took, allowed);
                cost += took;
                EXPECT_LE(rent.planning(), rent.paid() + 1e-12);
            }
            const double call = measured ? b : c.q;
            cost += call;
            if (!rent.final()) rent.spent(call);
            // One call's cost of slack: the first call cannot know.
            const double best = std::min(n * c.q, c.P + n * b);
            worst = std::max(worst, (cost - c.q) / best);
        }
        EXPECT_TRUE(measured) << c.P;
        EXPECT_LE(worst, c.bound) << "P " << c.P << " q " << c.q << " gain " << c.gain << " reuse " << c.reuse;
    }
}
