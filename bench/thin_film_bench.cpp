// Amplitude coefficients per ray through film stacks (the walk the ray tracer
// uses) against minimal hand-written loops doing the same arithmetic in the same
// run.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <complex>

#include "materials/film_layer.hpp"
#include "materials/film_stack.hpp"
#include "materials/material_interface.hpp"
#include "materials/thin_film_optics.hpp"

namespace {

using cd = std::complex<double>;
// Rays handled in one benchmark iteration. Each timed loop walks all of them, and the item counts
// multiply by this number, so the reported rates are per ray rather than per iteration.
constexpr int kRays = 256;
constexpr double kWl = 0.55;

// Angles of incidence spread over 0..70 degrees, one per "ray".
std::array<double, kRays> make_cosines() {
    // The step is 70/256 of a degree: i = 0 gives normal incidence (cosine 1) and i = 255 gives
    // about 69.73 degrees, so 70 itself is not reached.
    std::array<double, kRays> c{};
    for (int i = 0; i < kRays; ++i) c[i] = std::cos(70.0 * i / kRays * 3.141592653589793 / 180.0);
    return c;
}
// Filled during static initialisation, so no timed loop pays for these cosines.
const std::array<double, kRays> kCos = make_cosines();

// Index and thickness of each layer. At normal incidence each is close to a quarter wave at kWl:
// 0.001 * 58.5 * 2 pi / 0.55 * 2.35 is about 1.57, and 99.6 with 1.38 gives the same.
const k_LayerOptics kStack[4] = {
    {{2.35, 0.0}, 58.5}, {{1.38, 0.0}, 99.6}, {{2.35, 0.0}, 58.5}, {{1.38, 0.0}, 99.6}};

// Reference: the Fresnel formulas for complex indices written out directly.
void BM_Bare_FresnelReference(benchmark::State& state) {
    // Order of the results in both references: reflection s, reflection p, transmission s,
    // transmission p.
    cd a[4] = {};
    const cd n1 = 1.0, n2 = 1.52;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const double ci = kCos[i];
            const double si = std::sqrt(std::max(0.0, 1.0 - ci * ci));
            // The tangential component n sin i, which Snell's law keeps equal on both sides of the
            // interface; the refracted angle itself is not needed.
            const cd beta = si * n1;
            const cd n2c = std::sqrt(n2 * n2 - beta * beta);  // n2 cos t
            const cd n1c = ci * n1;
            const cd ct = n2c / n2;
            // At normal incidence this is (1 - 1.52) / 2.52 = -0.206 while the p value below is
            // +0.206: the two polarisations use opposite signs for the same reflection.
            a[0] = (n1c - n2c) / (n1c + n2c);
            a[1] = (n2 * ci - n1 * ct) / (n2 * ci + n1 * ct);
            a[2] = 2.0 * n1c / (n1c + n2c);
            a[3] = 2.0 * n1c / (n2 * ci + n1 * ct);
            benchmark::DoNotOptimize(a);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Bare_FresnelReference);

// Reference: a plain complex 2x2 matrix product per polarisation, no status
// tests, no shift, no special cases.
void BM_Stack4_MatrixReference(benchmark::State& state) {
    cd a[4] = {};
    const cd n0 = 1.0, ns = 1.52;
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            const double ci = kCos[i];
            const cd beta = std::sqrt(std::max(0.0, 1.0 - ci * ci)) * n0;
            // Both products start as the identity and take each layer on the right, so the first
            // entry of kStack lies next to the incident medium.
            cd s[2][2] = {{1.0, 0.0}, {0.0, 1.0}}, p[2][2] = {{1.0, 0.0}, {0.0, 1.0}};
            for (const k_LayerOptics& l : kStack) {
                const cd n2 = l.n * l.n;
                // xi is the s admittance n cos t and psi the p admittance cos t / n, both obtained
                // from beta without an angle.
                const cd xi = std::sqrt(n2 - beta * beta);
                const cd psi = xi / n2;
                // Phase thickness of the layer; the factor 0.001 brings the thickness to the unit
                // of kWl.
                const cd d = (0.001 * l.thickness * 6.283185307179586 / kWl) * xi;
                const cd c = std::cos(d), js = cd(0.0, -1.0) * std::sin(d);
                const cd ls[2][2] = {{c, js / xi}, {js * xi, c}};
                const cd lp[2][2] = {{c, js / psi}, {js * psi, c}};
                // The product needs a temporary: writing straight into s would overwrite s[r][0]
                // before the second column has read it.
                cd t[2][2];
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 2; ++k) t[r][k] = s[r][0] * ls[0][k] + s[r][1] * ls[1][k];
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 2; ++k) s[r][k] = t[r][k];
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 2; ++k) t[r][k] = p[r][0] * lp[0][k] + p[r][1] * lp[1][k];
                for (int r = 0; r < 2; ++r)
                    for (int k = 0; k < 2; ++k) p[r][k] = t[r][k];
            }
            const cd ns2 = ns * ns;
            const cd xs = std::sqrt(ns2 - beta * beta), ps = xs / ns2;
            const cd xi0 = ci * n0, psi0 = ci / n0;
            // The accumulated matrix applied to (1, exit admittance), which carries the fields at
            // the exit side back to the entrance side.
            const cd b0 = s[0][0] + s[0][1] * xs, b1 = s[1][0] + s[1][1] * xs;
            const cd b2 = p[0][0] + p[0][1] * ps, b3 = p[1][0] + p[1][1] * ps;
            a[0] = (xi0 * b0 - b1) / (xi0 * b0 + b1);
            a[1] = (psi0 * b2 - b3) / (psi0 * b2 + b3);
            a[2] = 2.0 * xi0 / (xi0 * b0 + b1);
            // The p matrix works on magnetic amplitudes, so n0 / ns converts the ratio to electric
            // ones. Without layers at normal incidence: 2 / 1.658 / 1.52 = 0.794, the 2 / 2.52 of
            // the bare Fresnel formula.
            a[3] = 2.0 * psi0 / (psi0 * b2 + b3) * (n0 / ns);
            benchmark::DoNotOptimize(a);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_Stack4_MatrixReference);

// Through film stacks: each layer's index read from its medium (a virtual call),
// its thickness and the wavelength from the model.
class k_FixedMedium : public k_Material_Interface {
public:
    explicit k_FixedMedium(cd n) : n(n) {}
    std::string get_name() const override { return "FIXED"; }
    k_Type_MaterialStatus update_cache() override { return k_Type_MaterialStatus{}; }
    // The gradient is zeroed because the caller's vector may hold old values; this agrees with
    // is_homogeneous() and the GRIN type NONE.
    cd get_index_gradient(std::uint64_t w, std::uint64_t z, Eigen::Vector3d& v) const override {
        v.setZero();
        return get_index(w, z);
    }
    double get_grin_step(std::uint64_t) const override { return 0.1; }
    // Both arguments are ignored, so the medium has no dispersion and a change of wavelength
    // leaves the layer indices as they are.
    cd get_index(std::uint64_t, std::uint64_t) const override { return n; }
    cd get_index_e(std::uint64_t w, std::uint64_t z) const override { return get_index(w, z); }
    double get_absorption(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_absorption_e(std::uint64_t, std::uint64_t) const override { return 0.0; }
    double get_omega(std::uint64_t) const override { return 0.0; }
    k_Type_Matter get_state() const override { return k_Type_Matter::SOLID; }
    double get_density() const override { return 1.0; }
    double get_cost() const override { return 0.0; }
    bool is_homogeneous() const override { return true; }
    k_Type_GRIN get_grin_type() const override { return k_Type_GRIN::NONE; }
    std::vector<std::vector<cd>> get_index_table(bool) const override { return {{n}}; }

private:
    cd n;
};

// Timed loop shared by the bare and the four-layer case. The query is filled anew for each ray, so
// that cost is part of the measured time.
void run_stack(benchmark::State& state, const k_FilmStack& stack) {
    cd a[4] = {};
    for (auto _ : state) {
        for (int i = 0; i < kRays; ++i) {
            k_FilmQuery q;
            q.forward = true;
            q.cos_inc = kCos[i];
            // The same outer media as in the references, 1.0 and 1.52; they must change together
            // for the comparison to hold.
            q.n_inc = 1.0;
            q.n_exit = 1.52;
            benchmark::DoNotOptimize(stack.calc_amplitudes(q, k_AmplitudeView{a, 2}));
            benchmark::DoNotOptimize(a);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRays);
}

void BM_Bare_FilmStack(benchmark::State& state) {
    // A stack without layers, the counterpart of BM_Bare_FresnelReference.
    const k_FilmStack bare;
    run_stack(state, bare);
}
BENCHMARK(BM_Bare_FilmStack);

// The system wavelength is 0.5 here, not kWl: the phases differ, the work does not.
void BM_Stack4_FilmStack(benchmark::State& state) {
    k_FilmStack stack;
    stack.set_label("BENCH");
    // Inserting at size() appends, so the stack keeps the order of kStack; the building is done
    // before the timed loop starts.
    for (const k_LayerOptics& l : kStack)
        stack.ins_denizen(stack.size(),
                          std::make_shared<k_FilmLayer>(std::make_shared<k_FixedMedium>(l.n), l.thickness));
    run_stack(state, stack);
}
BENCHMARK(BM_Stack4_FilmStack);

}  // namespace

BENCHMARK_MAIN();
