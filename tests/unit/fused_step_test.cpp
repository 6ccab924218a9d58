// The fused step between plain surfaces against the general path: over a table
// of lenses (plain, tilted, with a mirror, with an aperture that clips, zoomed,
// traced forwards and backwards) and a fan of rays that also holds the axial
// ray, rays beyond the rim and rays that are totally reflected, both give the
// same statuses, segment counts, kinds, surfaces and media, and every recorded
// double agrees to 1e-12 of its size (1e-12 absolute below 1); the fused
// results are the same bits at every worker count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/worker_threads.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"
#include "trace_fixture.hpp"

namespace {

class FusedStep : public TraceFixture {
public:
    ~FusedStep() override { g_system_wavelengths.reset(); }

    // Three wavelengths, so the index table is read per wavelength.
    static void three_wavelengths() {
        g_system_wavelengths.ins_denizen(1, std::make_shared<k_Denlambda>());
        g_system_wavelengths.set_value(1, P::WL, 0, 0.6);
        g_system_wavelengths.ins_denizen(2, std::make_shared<k_Denlambda>());
        g_system_wavelengths.set_value(2, P::WL, 0, 0.45);
    }
    // A triplet-like lens of N-BK7 and N150: object 50 before it, image 40
    // behind it.
    static void lens() {
        build_lens({{0.0, 50.0},
                    {0.04, 4.0, "NBK7"},
                    {-0.01, 3.0},
                    {-0.03, 1.5, "N150"},
                    {0.03, 3.0},
                    {0.01, 4.0, "NBK7"},
                    {-0.04, 40.0},
                    {0.0, 0.0}});
        open_apertures(30.0);
    }

    // Rays from the object's axial point and from a point off the axis, every
    // wavelength, every zoom position: slopes up to 0.6, which the steep faces
    // reflect totally or the apertures refuse.
    static std::vector<k_Param_RayTrace> fan(bool backward) {
        std::vector<k_Param_RayTrace> out;
        const std::uint64_t last = g_seq_surf_list.size() - 1;
        for (std::uint64_t z = 0; z <= g_num_zooms; ++z)
            for (std::uint64_t w = 0; w < g_system_wavelengths.size(); ++w)
                for (const double y0 : {0.0, 2.0})
                    for (int i = -6; i <= 6; ++i)
                        for (const double x : {0.0, 0.03}) {
                            const double y = 0.1 * i;
                            k_Param_RayTrace r = backward ? start_at(last, V(0, y0, 0), V(x, y, -1))
                                                          : start_at(0, V(0, y0, 0), V(x, y, 1));
                            r.wl = w;
                            r.zoom = z;
                            // A start record's direction need not be a unit one.
                            if (i % 2 != 0) r.state.dir *= 1.25;
                            out.push_back(r);
                        }
        return out;
    }

    static std::vector<k_Ray> trace_all(const std::vector<k_Param_RayTrace>& starts, bool forward, bool fused) {
        std::vector<k_Ray> rays;
        for (const k_Param_RayTrace& s : starts) rays.emplace_back(s);
        std::vector<k_Ray*> list;
        for (k_Ray& r : rays) list.push_back(&r);
        k_Tracer tracer;
        tracer.fused = fused;
        tracer.batch = false;  // the step-by-step path, one ray at a time
        tracer.trace_rays(list, forward);
        return rays;
    }
};

void expect_close(double a, double b, const std::string& where) {
    EXPECT_LE(std::fabs(a - b), 1e-12 * std::max({1.0, std::fabs(a), std::fabs(b)})) << where << ": " << a << " " << b;
}

void expect_same_state(const k_Ray_State& a, const k_Ray_State& b, const std::string& where) {
    EXPECT_EQ(a.type, b.type) << where;
    EXPECT_EQ(a.sur, b.sur) << where;
    EXPECT_TRUE(a.medium == b.medium) << where;
    EXPECT_EQ(a.forward_sense, b.forward_sense) << where;
    EXPECT_EQ(a.blocked, b.blocked) << where;
    for (int k = 0; k < 3; ++k) {
        expect_close(a.dir[k], b.dir[k], where + " dir");
        expect_close(a.pos[k], b.pos[k], where + " pos");
        expect_close(a.E[k].real(), b.E[k].real(), where + " E");
        expect_close(a.E[k].imag(), b.E[k].imag(), where + " E");
    }
    expect_close(a.phase, b.phase, where + " phase");
    expect_close(a.ncost.real(), b.ncost.real(), where + " ncost");
    expect_close(a.ncost.imag(), b.ncost.imag(), where + " ncost");
}

// Returns the number of rays that reached the end of the list.
int expect_same_rays(const std::vector<k_Ray>& fused, const std::vector<k_Ray>& general, const std::string& lens) {
    int done = 0;
    for (std::size_t i = 0; i < fused.size(); ++i) {
        const k_Ray& f = fused[i];
        const k_Ray& g = general[i];
        const std::string where = lens + " ray " + std::to_string(i);
        EXPECT_EQ(f.status, g.status) << where;
        EXPECT_EQ(f.segments.size(), g.segments.size()) << where;
        if (f.status != g.status || f.segments.size() != g.segments.size()) continue;
        EXPECT_EQ(f.current_sequential, g.current_sequential) << where;
        expect_same_state(f.first, g.first, where + " first");
        expect_same_state(f.current, g.current, where + " current");
        for (std::size_t k = 0; k < f.segments.size(); ++k) {
            expect_same_state(f.segments[k].before, g.segments[k].before, where + " before " + std::to_string(k));
            expect_same_state(f.segments[k].after, g.segments[k].after, where + " after " + std::to_string(k));
        }
        done += f.status == k_Type_RayStatus::success;
    }
    return done;
}

TEST_F(FusedStep, GivesTheGeneralPathsResultsOverATableOfLenses) {
    add_constant_index("NBK7M", 1.5168);
    struct Case {
        const char* name;
        std::function<void()> change;
        bool backward;
    };
    const std::vector<Case> cases = {
        {"plain", [] {}, false},
        {"plain, backwards", [] {}, true},
        {"tilted", [] { set(3, P::REPOS, std::string("BASIC")), set(3, P::BETA, 3.0), set(3, P::X, 0.2); }, false},
        {"decentred", [] { set(4, P::REPOS, std::string("BASIC")), set(4, P::Y, 0.3); }, false},
        {"folding mirror",
         [] {
             // A plane mirror 10 behind the last lens face sends the light back
             // to an image plane 20 before it.
             set(6, P::THI, 10.0);
             set(7, P::RFR, std::string("REFLECT"));
             set(7, P::USE_JM, true);
             set(7, P::THI, -20.0);
             insert(8);
             open_apertures(30.0);
         },
         false},
        {"clipping aperture", [] { g_seq_surf_list.set_auto_aperture(3, 1.5); }, false},
        {"clipping aperture, backwards", [] { g_seq_surf_list.set_auto_aperture(4, 1.5); }, true},
        // Backwards the sequential light meets a sphere's far side, which it
        // does not face: plates let it through.
        {"plates, backwards",
         [] {
             for (std::uint64_t i = 1; i <= 6; ++i) set(i, P::CUY, 0.0);
             g_seq_surf_list.set_auto_aperture(2, 3.0);
         },
         true},
        {"zoomed",
         [] {
             zooms(2);
             g_seq_surf_list.zoom_param(2, P::THI);
             set(2, P::THI, 2.0, 1);
             set(2, P::THI, 4.5, 2);
             g_seq_surf_list.zoom_param(5, P::CUY);
             set(5, P::CUY, 0.02, 2);
             g_seq_surf_list.zoom_param(4, P::IGNR);
             set(4, P::IGNR, true, 1);
         },
         false},
        {"zoomed glass", [] { zooms(1), g_seq_surf_list.zoom_param(3, P::GLS2), set(3, P::GLS2, std::string("NBK7M"), 1); },
         false},
    };
    three_wavelengths();
    for (const Case& c : cases) {
        fresh_system();
        lens();
        c.change();
        const std::vector<k_Param_RayTrace> starts = fan(c.backward);
        const std::vector<k_Ray> fused = trace_all(starts, !c.backward, true);
        const std::vector<k_Ray> general = trace_all(starts, !c.backward, false);
        const int done = expect_same_rays(fused, general, c.name);
        // Forwards the fans reach the image and fail in several ways;
        // backwards only the plates let light through.
        if (!c.backward) {
            EXPECT_LT(done, static_cast<int>(starts.size())) << c.name;
        }
        if (!c.backward || c.name == std::string("plates, backwards")) {
            EXPECT_GT(done, 0) << c.name;
        }
    }
}

// The fused step itself: on the lens's first face, a ray the general path
// brought there goes to the second face as the general path takes it.
TEST_F(FusedStep, TakesThePlainStepAsTheGeneralPathDoes) {
    lens();
    const k_Ray general = trace_all({start_at(0, V::Zero(), V(0, 0.05, 1))}, true, false)[0];
    ASSERT_EQ(general.status, S::success);
    ASSERT_GE(general.segments.size(), 3u);
    k_Tracer tracer;
    tracer.refresh_surface_lists();
    k_Param_RayTrace W;
    W.state = general.segments[0].after;  // the arrival on surface 1
    k_Ray R(W);
    k_Tracer::Plain_Normal carry;
    ASSERT_TRUE(tracer.plain_step(W, R, carry));
    ASSERT_EQ(R.segments.size(), 1u);
    EXPECT_TRUE(carry.valid);
    EXPECT_EQ(W.status, S::success);
    expect_same_state(R.segments[0].before, general.segments[1].before, "before");
    expect_same_state(R.segments[0].after, general.segments[1].after, "after");
    // The normal it carries is the second face's at the arrival, against the
    // light: (P - C) / |R| with C at R = -100 from the vertex, turned.
    const V P = W.state.pos - V(0, 0, g_seq_surf_list.get_glb_position(2, 0).z());
    EXPECT_LT((V(carry.n[0], carry.n[1], carry.n[2]) - (-(P - V(0, 0, -100.0)) / 100.0)).norm(), 1e-15);
    // Exactly along the normal (an axial ray): the oblique step declines it,
    // the step along the normal takes it, straight on, with the general
    // path's plane of incidence (at normal incidence t_s = t_p, so the field
    // only rounds differently).
    const k_Ray axial_general = trace_all({start_at(0, V::Zero(), V(0, 0, 1))}, true, false)[0];
    k_Param_RayTrace axial;
    axial.state = axial_general.segments[0].after;
    k_Ray A(axial);
    k_Tracer::Plain_Normal on_axis;
    EXPECT_FALSE(tracer.plain_step(axial, A, on_axis));
    ASSERT_TRUE(tracer.plain_step_along_normal(axial, A, on_axis));
    ASSERT_EQ(A.segments.size(), 1u);
    expect_same_state(A.segments[0].before, axial_general.segments[1].before, "axial before");
    expect_same_state(A.segments[0].after, axial_general.segments[1].after, "axial after");
    EXPECT_EQ(A.segments[0].before.dir, V(0, 0, 1));
    // All but along it (|d x N|^2 = 1e-16): declined, leaving everything as it was.
    k_Param_RayTrace near;
    near.state = trace_all({start_at(0, V::Zero(), V(0, 1e-8, 1).normalized())}, true, false)[0].segments[0].after;
    const k_Param_RayTrace before = near;
    k_Ray B(near);
    k_Tracer::Plain_Normal none;
    EXPECT_FALSE(tracer.plain_step(near, B, none));
    EXPECT_FALSE(tracer.plain_step_along_normal(near, B, none));
    EXPECT_TRUE(B.segments.empty());
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(near.state.pos, before.state.pos);
}

TEST_F(FusedStep, ResultsAreTheSameBitsAtEveryWorkerCount) {
    three_wavelengths();
    lens();
    g_seq_surf_list.set_auto_aperture(3, 1.5);
    const std::vector<k_Param_RayTrace> starts = fan(false);
    const std::uint64_t saved = get_worker_threads();
    set_worker_threads(1);
    const std::vector<k_Ray> one = trace_all(starts, true, true);
    for (const std::uint64_t workers : {2u, 3u, 8u}) {
        set_worker_threads(workers);
        const std::vector<k_Ray> many = trace_all(starts, true, true);
        for (std::size_t i = 0; i < one.size(); ++i) {
            ASSERT_EQ(one[i].status, many[i].status);
            ASSERT_EQ(one[i].segments.size(), many[i].segments.size());
            for (std::size_t k = 0; k < one[i].segments.size(); ++k) {
                const k_Ray_State& a = one[i].segments[k].after;
                const k_Ray_State& b = many[i].segments[k].after;
                ASSERT_TRUE(a.pos == b.pos && a.dir == b.dir && a.E == b.E && a.phase == b.phase) << workers << " " << i;
            }
        }
    }
    set_worker_threads(saved);
}

}  // namespace
