// The aperture test of each outline kind, run once per ray per surface, against a
// hand-written test of the same outline in plain doubles with its constants
// precomputed. Both read the same 1024 points in turn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include <Eigen/Core>

#include "surfaces/surface_aperture.hpp"

namespace {

using A = k_Type_Aperture;

// Outline parameters shared by both sides: centre (0.5, -0.3), turned 30
// degrees, MX_APE 10, OPEN.
constexpr double kDx = 0.5, kDy = -0.3, kRot = 30.0, kMx = 10.0, kAut = 9.0;
// Indexed by the numeric value of the mode, so both arrays must follow the enumerator order of
// k_Type_Aperture.
constexpr double kSzx[] = {0.0, 2.0, 6.0, 5.0, 0.0};
constexpr double kSzy[] = {0.0, 8.0, 4.0, 3.0, 6.0};

// Built on the first call from a fixed seed, so each run tests the same points. The range of 11
// exceeds kMx, so points can fall on both sides of the limit circle.
const std::vector<Eigen::Vector3d>& points() {
    static const std::vector<Eigen::Vector3d> p = [] {
        std::mt19937_64 gen(12345);
        std::uniform_real_distribution<double> u(-11.0, 11.0);
        std::vector<Eigen::Vector3d> v(1024);
        for (auto& q : v) q = Eigen::Vector3d(u(gen), u(gen), u(gen));
        return v;
    }();
    return p;
}

// The aperture as a surface leaves it after its parameters were set.
struct Aperture {
    explicit Aperture(A mode) {
        a.aut_ape.set(0, kAut);
        a.ape_mode.set(0, static_cast<unsigned long long>(mode));
        // Defaults go in first so that the values set below stand; the two updates come last, when
        // all parameters are in place.
        a.apply_ape_defaults();
        if (mode != A::AUTO) {
            const auto m = static_cast<int>(mode);
            a.mx_ape.set(0, kMx);
            a.szx.set(0, kSzx[m]);
            a.szy.set(0, kSzy[m]);
            a.dx.set(0, kDx);
            a.dy.set(0, kDy);
            a.rot.set(0, kRot);
        }
        a.update_rotation();
        a.update_geometry();
    }
    k_SurfApr_Intrf a;
};

// The reference: one outline, written out.
struct Reference {
    explicit Reference(A mode) : mode(mode) {
        // 30 degrees become about 0.5236 rad, giving c = 0.866 and s = 0.5.
        const double t = kRot * 3.141592653589793 / 180.0;
        c = std::cos(t);
        s = std::sin(t);
        const auto m = static_cast<int>(mode);
        sx = kSzx[m];
        sy = kSzy[m];
    }
    bool auto_test(double x, double y) const { return x * x + y * y <= kAut * kAut; }
    // A ring around the decentred point with both edges included: radii 2 and 8 accept r2 from 4
    // to 64, so the centre itself, r2 = 0, is rejected. The limit circle kMx stays centred on the
    // origin.
    bool cir(double x, double y) const {
        const double u = x - kDx, v = y - kDy, r2 = u * u + v * v;
        return sx * sx <= r2 && r2 <= sy * sy && x * x + y * y <= kMx * kMx;
    }
    bool ell(double x, double y) const {
        const double u = x - kDx, v = y - kDy;
        // Turns the offset by -kRot into the outline's own axes, where sx and sy are the
        // semi-axes.
        const double q1 = c * u + s * v, q2 = -s * u + c * v;
        return q1 * q1 / (sx * sx) + q2 * q2 / (sy * sy) <= 1.0 && x * x + y * y <= kMx * kMx;
    }
    bool rec(double x, double y) const {
        const double u = x - kDx, v = y - kDy;
        const double q1 = c * u + s * v, q2 = -s * u + c * v;
        // Here sx and sy are half widths, and the absolute values cover both sides of the centre.
        return std::abs(q1) <= sx && std::abs(q2) <= sy && x * x + y * y <= kMx * kMx;
    }
    bool hex(double x, double y) const {
        const double u = x - kDx, v = y - kDy;
        const double q1 = std::abs(c * u + s * v), q2 = std::abs(-s * u + c * v);
        // Folding into one quadrant lets two conditions cover six sides, each at distance sy from
        // the centre; sx is not used. With sy = 6 the corner on the q1 axis lies at 6 / 0.866 =
        // 6.93.
        return q2 <= sy && 0.8660254037844386 * q1 + 0.5 * q2 <= sy && x * x + y * y <= kMx * kMx;
    }
    A mode;
    double c, s, sx, sy;
};

template <A mode>
void BM_Contains(benchmark::State& state) {
    const Aperture ap(mode);
    const std::vector<Eigen::Vector3d>& p = points();
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index without a division and relies on the number of points, 1024,
        // being a power of two.
        bool hit = ap.a.contains(p[i++ & 1023], 0);
        benchmark::DoNotOptimize(hit);
    }
}

template <A mode>
void BM_Reference(benchmark::State& state) {
    const Reference r(mode);
    const std::vector<Eigen::Vector3d>& p = points();
    std::size_t i = 0;
    for (auto _ : state) {
        const Eigen::Vector3d& q = p[i++ & 1023];
        bool hit;
        // Chosen at compile time, so the timed loop holds no branch on the mode; HEX is the
        // remaining case.
        if constexpr (mode == A::AUTO)
            hit = r.auto_test(q.x(), q.y());
        else if constexpr (mode == A::CIR)
            hit = r.cir(q.x(), q.y());
        else if constexpr (mode == A::ELL)
            hit = r.ell(q.x(), q.y());
        else if constexpr (mode == A::REC)
            hit = r.rec(q.x(), q.y());
        else
            hit = r.hex(q.x(), q.y());
        benchmark::DoNotOptimize(hit);
    }
}

// The two sides agree on every point before they are timed.
void BM_Agreement(benchmark::State& state) {
    for (auto _ : state) {
        for (A m : {A::AUTO, A::CIR, A::ELL, A::REC, A::HEX}) {
            const Aperture ap(m);
            const Reference r(m);
            for (const Eigen::Vector3d& q : points()) {
                const double x = q.x(), y = q.y();
                const bool ref = m == A::AUTO ? r.auto_test(x, y)
                                 : m == A::CIR ? r.cir(x, y)
                                 : m == A::ELL ? r.ell(x, y)
                                 : m == A::REC ? r.rec(x, y)
                                               : r.hex(x, y);
                // A mismatch marks the run as failed but does not leave the loops.
                if (ap.a.contains(q, 0) != ref) state.SkipWithError("contains differs from the reference");
            }
        }
    }
}
// One iteration is enough: it already compares 5 x 1024 = 5120 points.
BENCHMARK(BM_Agreement)->Iterations(1);

BENCHMARK(BM_Contains<A::AUTO>);
BENCHMARK(BM_Reference<A::AUTO>);
BENCHMARK(BM_Contains<A::CIR>);
BENCHMARK(BM_Reference<A::CIR>);
BENCHMARK(BM_Contains<A::ELL>);
BENCHMARK(BM_Reference<A::ELL>);
BENCHMARK(BM_Contains<A::REC>);
BENCHMARK(BM_Reference<A::REC>);
BENCHMARK(BM_Contains<A::HEX>);
BENCHMARK(BM_Reference<A::HEX>);

}  // namespace
BENCHMARK_MAIN();
