// The tracer's batch path against its step-by-step path over a table of
// lenses and ray sets: plain lenses, clipping apertures, decentred, tilted,
// conic and mirror surfaces among plain ones, total internal reflection,
// several wavelengths and zoom positions in one set, a segment limit,
// backwards. Every ray must end with the same status, the same number of
// segments, kinds, surfaces, media and senses: against the fused step (whose
// arithmetic the batch shares) with the same bits, against the general path
// alone with every recorded double within 1e-12 relative; and the batch must
// give the same bits for every worker count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/worker_threads.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;

using Rays = std::vector<std::unique_ptr<k_Ray>>;

class BatchTrace : public Workers_Trace_Fixture {
public:
    // The start records traced afresh, through the batch path or not, with the
    // fused step or not.
    static Rays trace_all(const std::vector<k_Param_RayTrace>& starts, bool batch, bool forward,
                          std::uint64_t max_segments, bool fused = true) {
        Rays rays;
        std::vector<k_Ray*> list;
        for (const k_Param_RayTrace& s : starts) {
            rays.push_back(std::make_unique<k_Ray>(s));
            list.push_back(rays.back().get());
        }
        k_Tracer tracer(1e-6, max_segments);
        tracer.batch = batch;
        tracer.fused = fused;
        tracer.trace_rays(list, forward);
        return rays;
    }
};

// ---- comparing paths --------------------------------------------------------

bool close(double a, double b, double scale) {
    if (a == b) return true;
    return std::fabs(a - b) <= 1e-12 * std::max({std::fabs(a), std::fabs(b), scale});
}

// The differences of two states, "" when they agree: the discrete parts
// exactly, every double within 1e-12 of the larger of the two and of the
// length of the vector it belongs to.
std::string compare_states(const k_Ray_State& a, const k_Ray_State& b) {
    std::ostringstream out;
    out.precision(17);
    if (a.type != b.type) out << " type";
    if (!(a.sur == b.sur)) out << " surface";
    if (!(a.medium == b.medium)) out << " medium";
    if (a.forward_sense != b.forward_sense) out << " sense";
    if (a.blocked != b.blocked) out << " blocked";
    const auto vec = [&](const char* what, const auto& u, const auto& v) {
        const double scale = std::max(u.norm(), v.norm());
        for (int k = 0; k < 3; ++k) {
            const auto x = u[k], y = v[k];
            if (!close(std::real(x), std::real(y), scale) || !close(std::imag(x), std::imag(y), scale))
                out << " " << what << k << " " << x << " " << y;
        }
    };
    vec("dir", a.dir, b.dir);
    vec("pos", a.pos, b.pos);
    vec("E", a.E, b.E);
    if (!close(a.phase, b.phase, 0.0)) out << " phase " << a.phase << " " << b.phase;
    const double nc = std::max(std::abs(a.ncost), std::abs(b.ncost));
    if (!close(a.ncost.real(), b.ncost.real(), nc) || !close(a.ncost.imag(), b.ncost.imag(), nc))
        out << " ncost " << a.ncost << " " << b.ncost;
    return out.str();
}

// Every ray of the batch against the step-by-step ray of the same start.
void expect_same_paths(const Rays& scalar, const Rays& batch, const std::string& name) {
    ASSERT_EQ(scalar.size(), batch.size());
    for (std::size_t i = 0; i < scalar.size(); ++i) {
        const k_Ray& a = *scalar[i];
        const k_Ray& b = *batch[i];
        const std::string ray = name + ", ray " + std::to_string(i);
        ASSERT_EQ(a.status, b.status) << ray;
        ASSERT_EQ(a.segments.size(), b.segments.size()) << ray;
        EXPECT_EQ(a.current_sequential, b.current_sequential) << ray;
        EXPECT_EQ(compare_states(a.first, b.first), "") << ray << " first";
        EXPECT_EQ(compare_states(a.current, b.current), "") << ray << " current";
        for (std::size_t k = 0; k < a.segments.size(); ++k) {
            EXPECT_EQ(compare_states(a.segments[k].before, b.segments[k].before), "") << ray << " segment " << k;
            EXPECT_EQ(compare_states(a.segments[k].after, b.segments[k].after), "") << ray << " segment " << k;
        }
    }
}

void expect_identical_paths(const Rays& a, const Rays& b, const std::string& name) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) expect_same_path(*a[i], *b[i], name + ", ray " + std::to_string(i));
}

// ---- ray sets ---------------------------------------------------------------

void append(std::vector<k_Param_RayTrace>& to, const std::vector<k_Param_RayTrace>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

struct Case {
    const char* name;
    std::function<void()> build;
    std::function<std::vector<k_Param_RayTrace>()> rays;
    bool forward = true;
    std::uint64_t max_segments = k_Tracer::k_segment_limit;
};

std::vector<Case> cases() {
    using F = BatchTrace;
    return {
        {"ten surfaces",
         [] {
             F::ten_surface_lens();
             F::open_apertures(50.0);
         },
         [] {
             auto r = ray_fan(0, V(0, 0, 0), 0.04, 300);
             append(r, ray_fan(0, V(1.5, -2.0, 0), 0.04, 200));
             return r;
         }},
        {"ten surfaces, four segments at most",
         [] {
             F::ten_surface_lens();
             F::open_apertures(50.0);
         },
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 100); },
         true,
         4},
        {"ten surfaces, clipped at surface 4 and surface 8",
         [] {
             F::ten_surface_lens();
             F::open_apertures(50.0);
             g_seq_surf_list.set_auto_aperture(4, 3.0);
             g_seq_surf_list.set_auto_aperture(8, 2.5);
         },
         [] { return ray_fan(0, V(0, 0.5, 0), 0.06, 400); }},
        {"singlet of NBK7, three wavelengths, three zoom positions, two start surfaces, clipped at the first",
         [] { F::singlet_zoomed(3); },
         [] {
             std::vector<k_Param_RayTrace> r;
             for (std::uint64_t z = 0; z < 3; ++z)
                 for (std::uint64_t w = 0; w < 3; ++w) append(r, ray_fan(0, V(0, 1.0, 0), 0.1, 60, w, z));
             // Interleaved with starts on the first lens surface.
             const auto on1 = parallel_beam(1, 10.0, 90);
             for (std::size_t i = 0; i < on1.size(); ++i) r.insert(r.begin() + 3 * i, on1[i]);
             return r;
         }},
        {"rays on the edges of apertures of every kind", F::edged_apertures, edge_starts},
        {"decentred, tilted, conic and mirror surfaces among plain ones",
         F::ten_surface_lens_with_others,
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 300); }},
        {"a mirror half way",
         [] {
             F::build_lens({{0.0, 20.0}, {0.02, 3.0, "N150"}, {0.0, 10.0}, {-0.01, -10.0}, {0.0, -2.0, "N150"},
                            {0.0, -20.0}, {0.0, 0.0}});
             F::set(3, P::RFR, std::string("REFLECT"));
             F::set(3, P::USE_JM, true);
             F::open_apertures(50.0);
         },
         [] { return ray_fan(0, V(0, 0, 0), 0.2, 300); }},
        {"total internal reflection inside a half ball",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {-0.2, 10.0}, {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(0, 4.8, 300); }},
        {"backwards through plates",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 4.0, "NBK7"}, {0.0, 10.0},
                            {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(5, 6.0, 300, V(0.02, 0.01, -1.0)); },
         false},
    };
}

TEST_F(BatchTrace, SamePathsAsTheStepByStepPathForEveryWorkerCount) {
    for (const Case& c : cases()) {
        c.build();
        const std::vector<k_Param_RayTrace> starts = c.rays();
        set_worker_threads(1);
        const Rays batch = trace_all(starts, true, c.forward, c.max_segments);
        expect_identical_paths(trace_all(starts, false, c.forward, c.max_segments), batch, c.name);
        expect_same_paths(trace_all(starts, false, c.forward, c.max_segments, false), batch,
                          std::string(c.name) + ", general");
        for (const std::uint64_t workers : {2, 3, 7}) {
            set_worker_threads(workers);
            expect_identical_paths(batch, trace_all(starts, true, c.forward, c.max_segments),
                                   std::string(c.name) + ", " + std::to_string(workers) + " workers");
        }
    }
}

// Fields near the largest double: the sums of what a step writes overflow
// on the way, and the batch hands the rays over exactly where the fused step
// declines them.
TEST_F(BatchTrace, FieldsNearTheLargestDoubleLeaveWhereTheFusedStepDeclines) {
    ten_surface_lens();
    open_apertures(50.0);
    std::vector<k_Param_RayTrace> starts;
    for (const double v : {0.4e308, 0.6e308, 0.9e308, 1.3e308, 1.7e308})
        for (const V& p : {V(0, 0, 0), V(0.5, -1.0, 0)}) {
            k_Param_RayTrace r = start_at(1, p, V(0.01, 0.02, 1));
            r.state.E << std::complex<double>(v, -v), std::complex<double>(v, 0.5 * v), 0.0;
            starts.push_back(r);
        }
    set_worker_threads(1);
    const Rays batch = trace_all(starts, true, true, k_Tracer::k_segment_limit);
    EXPECT_GT(count_if(batch, [](const k_Ray& r) { return !std::isfinite(r.current.E.squaredNorm()); }), 0u);
    expect_identical_paths(trace_all(starts, false, true, k_Tracer::k_segment_limit), batch, "overflowing fields");
}

// Rays traced before and traced again with restart trace from their starts,
// as new rays do, on both paths: 10000 rays, so that a worker block holds
// several chunks of the batch.
TEST_F(BatchTrace, RestartedRaysTraceAsNewRays) {
    ten_surface_lens();
    open_apertures(50.0);
    g_seq_surf_list.set_auto_aperture(4, 3.0);
    const std::vector<k_Param_RayTrace> starts = ray_fan(0, V(0, 0.5, 0), 0.06, 10000);
    set_worker_threads(1);
    for (const bool batch : {true, false}) {
        const std::string name = batch ? "batch" : "step by step";
        const Rays fresh = trace_all(starts, batch, true, k_Tracer::k_segment_limit);
        ASSERT_GT(count_if(fresh, [](const k_Ray& r) { return r.current.E.squaredNorm() == 0.0; }), 0u) << name;
        Rays again = trace_all(starts, batch, true, k_Tracer::k_segment_limit);
        std::vector<k_Ray*> list;
        for (auto& r : again) list.push_back(r.get());
        k_Tracer tracer(1e-6, k_Tracer::k_segment_limit);
        tracer.batch = batch;
        tracer.trace_rays(list, true, std::vector<bool>(1, true), true);
        expect_identical_paths(fresh, again, name + ", restarted");
    }
}

}  // namespace
