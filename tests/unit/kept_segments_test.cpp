// Rays that keep only the segments ending on one surface (k_Ray::keep_only)
// against whole paths of the same starts, over a table of lenses and every
// tracer path (the general path, the fused step, the batch): the status, the
// first and current nodes and the sequential flag are the same bits, the kept
// segments are the whole path's segments that end on the surface, in order,
// and the lookups at that surface give the same answer. Kept and whole rays
// are traced together in one call, so that the batch meets rays of several
// choices at once. The choice outlives set_start and reset; keep_all brings
// whole paths back. The spot data and the optical cost, which trace their
// grids into rows at the surface they read, give the bits of whole-path rays
// reduced the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/cost_function.hpp"
#include "analysis/spot_diagram.hpp"
#include "commands/blank_system.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "system/system_settings.hpp"
#include "system/wavelength_list.hpp"
#include "tests/unit/prompt_session.hpp"
#include "trace_fixture.hpp"

namespace {

using P = k_Type_Params;
using S = k_Type_RayStatus;
using V = Eigen::Vector3d;
using Rays = std::vector<std::unique_ptr<k_Ray>>;

std::vector<k_Ray*> pointers(const Rays& rays) {
    std::vector<k_Ray*> out;
    for (const auto& r : rays) out.push_back(r.get());
    return out;
}

void trace_with(std::vector<k_Ray*> rays, const Tracer_Mode& m, std::uint64_t max_segments, bool forward) {
    k_Tracer tracer(1e-6, max_segments);
    tracer.fused = m.fused;
    tracer.batch = m.batch;
    tracer.trace_rays(rays, forward);
}

bool same_bits(const V& a, const V& b) { return std::memcmp(a.data(), b.data(), sizeof(a)) == 0; }

// Either both null or the same state.
bool same_lookup(const k_Ray_State* a, const k_Ray_State* b) {
    return a == nullptr ? b == nullptr : b != nullptr && identical_states(*a, *b);
}

// The ray that kept only the segments ending on K against the whole path of
// the same start.
void expect_kept_path(const k_Ray& whole, const k_Ray& kept, const k_Surf_ID& K, const std::string& where) {
    EXPECT_EQ(kept.status, whole.status) << where;
    EXPECT_EQ(kept.current_sequential, whole.current_sequential) << where;
    EXPECT_TRUE(identical_states(kept.first, whole.first)) << where << ", first";
    EXPECT_TRUE(identical_states(kept.current, whole.current)) << where << ", current";
    std::vector<const k_Ray_Segment*> ending;
    for (const k_Ray_Segment& s : whole.segments)
        if (s.after.sur == K) ending.push_back(&s);
    ASSERT_EQ(kept.segments.size(), ending.size()) << where << ", of " << whole.segments.size();
    for (std::size_t k = 0; k < ending.size(); ++k) {
        EXPECT_TRUE(identical_states(kept.segments[k].before, ending[k]->before)) << where << ", segment " << k;
        EXPECT_TRUE(identical_states(kept.segments[k].after, ending[k]->after)) << where << ", segment " << k;
    }
    EXPECT_TRUE(same_lookup(find_last_ray_state(kept, K, true), find_last_ray_state(whole, K, true))) << where;
    EXPECT_TRUE(same_lookup(find_ray_state(kept, K, true), find_ray_state(whole, K, true))) << where;
    V a = V::Constant(7.0), b = V::Constant(7.0);
    EXPECT_EQ(get_ray_pos_after(&kept, K, a), get_ray_pos_after(&whole, K, b)) << where;
    EXPECT_TRUE(same_bits(a, b)) << where;
}

// ---- the lenses -------------------------------------------------------------

struct Case {
    const char* name;
    std::function<void()> build;
    std::function<std::vector<k_Param_RayTrace>()> starts;
    // The surfaces kept, as sequential list positions.
    std::vector<std::uint64_t> kept;
    // What the whole paths must show for the case to be the one it names.
    std::function<void(const Rays&)> shows;
    std::uint64_t max_segments = k_Tracer::k_segment_limit;
    bool forward = true;
};

// A 60 long rod of GRAD (add_radial_grin) behind a plate, and a beam
// through it.
void gradient_rod() {
    TraceFixture::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 60.0, "GRAD"}, {0.0, 10.0}, {0.0, 0.0}});
    TraceFixture::open_apertures();
}
std::vector<k_Param_RayTrace> rod_beam() { return parallel_beam(0, 2.0, 30, V(0, 0.01, 1)); }

std::vector<Case> cases() {
    using F = TraceFixture;
    auto joined = [](std::vector<k_Param_RayTrace> a, const std::vector<k_Param_RayTrace>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto ten_surfaces = [] {
        F::ten_surface_lens();
        F::open_apertures(50.0);
    };
    return {
        // Image, inner surface, the start surface of some rays (and an inner
        // one for the others), the object, a surface the list does not hold.
        {"ten surfaces", ten_surfaces,
         [=] { return joined(ray_fan(0, V(0, 0.5, 0), 0.04, 120), parallel_beam(1, 8.0, 60)); },
         {11, 4, 1, 0, 99},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::success; }), r.size());
         }},
        // The light clipped at surfaces 4 and 8 goes on without power.
        {"clipped at surfaces 4 and 8",
         [=] {
             ten_surfaces();
             g_seq_surf_list.set_auto_aperture(4, 3.0);
             g_seq_surf_list.set_auto_aperture(8, 2.5);
         },
         [] { return ray_fan(0, V(0, 0.5, 0), 0.06, 200); }, {11, 8, 4},
         [](const Rays& r) {
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return x.status == S::success && x.current.E.isZero(0.0); }),
                       20u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return !x.current.E.isZero(0.0); }), 20u);
         }},
        // The batch and the fused step hand over around surfaces 2, 6 and 8.
        {"decentred, tilted and conic surfaces among plain ones",
         F::ten_surface_lens_with_others,
         [] { return ray_fan(0, V(0, 0, 0), 0.04, 150); }, {11, 8, 7, 6, 3},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::success; }), r.size());
         }},
        // Four arrivals: surface 4 is the last one reached.
        {"four segments at most", ten_surfaces, [] { return ray_fan(0, V(0, 0, 0), 0.04, 100); }, {4, 3, 5, 11},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::too_many_segments; }), r.size());
         },
         4},
        // The curved path is recorded in nodes on the way, on the entry face
        // (position 2).
        {"gradient-index rod", gradient_rod, rod_beam, {2, 3, 4, 1},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::success; }), r.size());
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.segments.size() > 20; }), r.size());
             for (const auto& x : r)
                 for (const k_Ray_Segment& g : x->segments)
                     if (g.after.type == k_Type_SegKind::G) {
                         ASSERT_EQ(g.after.sur, (k_Surf_ID{0, 2}));
                     }
         }},
        // A half ball of radius 5: rays above 5 / 1.5 are totally reflected at
        // its face, rays above 5 miss it.
        {"total internal reflection and misses in a half ball",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {-0.2, 10.0}, {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(0, 5.5, 150); }, {2, 1, 3},
         [](const Rays& r) {
             const auto reached = [](const k_Ray& x) { return x.status == S::success; };
             const auto fails_at_2 = [](const k_Ray& x) {
                 return !is_ray_status_ok(x.status) && x.current.sur == k_Surf_ID{0, 2};
             };
             EXPECT_GT(count_if(r, reached), 20u);
             EXPECT_GT(count_if(r, fails_at_2), 20u);
             EXPECT_GT(count_if(r, [](const k_Ray& x) { return x.status == S::skips_surface; }), 5u);
         }},
        {"backwards through plates",
         [] {
             F::build_lens({{0.0, 10.0}, {0.0, 5.0, "N150"}, {0.0, 10.0}, {0.0, 4.0, "NBK7"}, {0.0, 10.0},
                            {0.0, 0.0}});
             F::open_apertures(50.0);
         },
         [] { return parallel_beam(5, 6.0, 100, V(0.02, 0.01, -1.0)); }, {0, 3, 5, 99},
         [](const Rays& r) {
             EXPECT_EQ(count_if(r, [](const k_Ray& x) { return x.status == S::success; }), r.size());
         },
         k_Tracer::k_segment_limit, false},
    };
}

class KeptSegments : public TraceFixture {};

// Every tracer path over the case's starts: the whole paths, then per start a
// whole ray again and one ray per kept surface, all traced in one call.
void expect_kept_paths(const Case& c) {
    c.build();
    const std::vector<k_Param_RayTrace> starts = c.starts();
    for (const Tracer_Mode& m : k_tracer_modes) {
        const std::string where = std::string(c.name) + ", " + tracer_mode_text(m);
        Rays whole;
        for (const k_Param_RayTrace& s : starts) whole.push_back(std::make_unique<k_Ray>(s));
        trace_with(pointers(whole), m, c.max_segments, c.forward);
        c.shows(whole);
        Rays mixed;
        for (const k_Param_RayTrace& s : starts) {
            mixed.push_back(std::make_unique<k_Ray>(s));
            for (const std::uint64_t k : c.kept) {
                mixed.push_back(std::make_unique<k_Ray>(s));
                mixed.back()->keep_only({0, k});
            }
        }
        trace_with(pointers(mixed), m, c.max_segments, c.forward);
        const std::size_t per_start = c.kept.size() + 1;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const k_Ray& w = *whole[i];
            const std::string ray = where + ", ray " + std::to_string(i);
            expect_same_path(*mixed[i * per_start], w, ray + ", whole");
            for (std::size_t j = 0; j < c.kept.size(); ++j)
                expect_kept_path(w, *mixed[i * per_start + 1 + j], {0, c.kept[j]},
                                 ray + ", kept S " + std::to_string(c.kept[j] + 1));
        }
    }
}

TEST_F(KeptSegments, KeptPathsAreTheWholePathsAtTheSurfaceOnEveryTracerPath) {
    add_radial_grin(-0.001);
    for (const Case& c : cases()) expect_kept_paths(c);
}

// The rod with room for 20 segments: the whole path records nodes while it
// holds fewer than 20 segments, 18 after its two arrivals. A ray that keeps
// only the entry face (position 2) holds fewer; were its own segments counted,
// it would record a node more, kept as one more arrival there, and one that
// keeps only the exit face would leave for that face from a later node. The
// node limit counts the segments of the whole path.
TEST_F(KeptSegments, GradientIndexNodesUnderASegmentLimit) {
    add_radial_grin(-0.001);
    expect_kept_paths({"gradient-index rod, 20 segments at most", gradient_rod, rod_beam, {2, 3, 4},
                       [](const Rays& r) {
                           for (const auto& x : r) {
                               EXPECT_EQ(x->status, S::success);
                               EXPECT_EQ(x->segments.size(), 22u);
                           }
                       },
                       20});
}

TEST_F(KeptSegments, ChoiceOutlivesSetStartAndResetAndKeepAllBringsWholePaths) {
    ten_surface_lens();
    open_apertures(50.0);
    const k_Param_RayTrace a = start_at(0, V(0, 1.0, 0), V(0, 0.02, 1));
    const k_Param_RayTrace b = start_at(1, V(0.5, -2.0, 0), V(0.01, 0, 1));
    const k_Surf_ID K{0, 6};
    for (const Tracer_Mode& m : k_tracer_modes) {
        const std::string where = tracer_mode_text(m);
        k_Ray whole_b(b);
        trace_with({&whole_b}, m, 1000, true);
        ASSERT_EQ(whole_b.segments.size(), 10u) << where;

        k_Ray ray(a);
        EXPECT_TRUE(ray.keeps_all());
        ray.keep_only({0, 3});
        ray.keep_only(K);  // the last choice holds
        EXPECT_FALSE(ray.keeps_all());
        EXPECT_EQ(ray.kept_surface(), K);
        EXPECT_TRUE(ray.keeps(K));
        EXPECT_FALSE(ray.keeps({0, 3}));
        trace_with({&ray}, m, 1000, true);
        ASSERT_EQ(ray.segments.size(), 1u) << where;

        ray.set_start(b);
        EXPECT_TRUE(ray.segments.empty());
        EXPECT_EQ(ray.kept_surface(), K);
        trace_with({&ray}, m, 1000, true);
        expect_kept_path(whole_b, ray, K, where + ", after set_start");

        ray.reset();
        EXPECT_FALSE(ray.keeps_all());
        trace_with({&ray}, m, 1000, true);
        expect_kept_path(whole_b, ray, K, where + ", after reset");

        ray.keep_all();
        EXPECT_TRUE(ray.keeps_all());
        EXPECT_TRUE(ray.keeps({0, 3}));
        ray.reset();
        trace_with({&ray}, m, 1000, true);
        expect_same_path(ray, whole_b, where + ", after keep_all");
    }
}

// ---- the spot data and the cost ---------------------------------------------

// The Cooke triplet of examples/ (three fields, three wavelengths; S 5 the
// stop, S 8 the image), built in the program's own Lua state.
class KeptAnalysis : public testing::Test {
protected:
    // The lens for each test, built on the system of a fresh start, and that
    // system again afterwards.
    void SetUp() override {
        Undo_UI::aux_blank_system();
        const Prompt_Result r = prompt_session().run("runfile('cooke_triplet')");
        ASSERT_EQ(r.error, "");
    }
    void TearDown() override {
        k_Tracer::fused_by_default = saved_fused;
        k_Tracer::batch_by_default = saved_batch;
        Cost_Functions::cost_intrf().set_params(saved_cost);
        Undo_UI::aux_blank_system();
    }
    const bool saved_fused = k_Tracer::fused_by_default, saved_batch = k_Tracer::batch_by_default;
    static void use(const Tracer_Mode& m) {
        k_Tracer::fused_by_default = m.fused;
        k_Tracer::batch_by_default = m.batch;
    }
    Cost_Functions::Params_CostIntrf saved_cost = Cost_Functions::cost_intrf().get_params();
};

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The spot of one slot at surface K from whole-path rays of the spot's own
// grid, reduced as the spot reduces its rays: weighing the power that passes
// K, none for a ray that K stops.
struct Whole_Spot {
    k_Spot_Figures figures;
    k_Bundle_Matrix bundle;
    std::uint64_t grid_rays = 0;
};
Whole_Spot whole_spot(k_Spot_Result& result, const k_Ray_ID& id, const k_Surf_ID& K) {
    Analysis_Helpers::Grid_Starts grid;
    result.pupil_filler.prepare_grid(id, grid);
    Rays rays;
    k_Param_RayTrace start;
    for (std::uint64_t k = 0; k < grid.size(); ++k) {
        grid.start_at(k, start);
        rays.push_back(std::make_unique<k_Ray>(start));
    }
    std::vector<k_Ray*> list = pointers(rays);
    k_Tracer().trace_rays(list, true);
    k_Bundle_Matrix all = bundle_transform_a(list, K, true);
    for (std::size_t k = 0; k < list.size(); ++k) {
        const k_Ray_State* s = find_last_ray_state(*list[k], K, true);
        if (s && s->blocked) all(static_cast<Eigen::Index>(k), 3) = 0.0;
    }
    bundle_to_local(all, *get_surface_by_id(K), id.zoom, true);
    Whole_Spot out;
    out.grid_rays = grid.size();
    out.bundle = drop_powerless_rows(all);
    // The rim rays among those the spot holds.
    result.check_rim(all, grid.rows(), grid.columns());
    const k_Bundle_Spread spread = bundle_spread(out.bundle, result.symmetry);
    const std::optional<Eigen::Vector3d> chief = chief_reference(id, K, true);
    out.figures = {std::sqrt(spread.mean_squares.sum()), spread.weight, static_cast<std::uint64_t>(out.bundle.rows()),
                   chief ? Eigen::Vector2d(spread.centroid - chief->head<2>()) : spread.centroid, result.uncliped};
    return out;
}

TEST_F(KeptAnalysis, SpotsAreThoseOfWholePaths) {
    ASSERT_EQ(g_system_settings.focal_mode.value_at(0), 1u);
    for (const Tracer_Mode& m : k_tracer_modes) {
        use(m);
        for (const std::uint64_t sur : {7u, 4u, 2u})
            for (std::uint64_t f = 0; f < 3; ++f)
                for (const k_Type_Symmetry sym : {k_Type_Symmetry::NONE, k_Type_Symmetry::ROT}) {
                    const k_Ray_ID id{0, f % 2, 0, f};
                    const k_Surf_ID K{0, sur};
                    const std::string where = tracer_mode_text(m) + ", S " + std::to_string(sur + 1) + ", field " +
                                              std::to_string(f + 1) + ", symmetry " +
                                              std::to_string(static_cast<int>(sym));
                    // An overfilled grid.
                    k_Spot_Result kept(12, sym, 1.3);
                    const k_Spots_Matrix spots = compute_spot_diagram(kept, id, K);
                    k_Spot_Result reference(12, sym, 1.3);
                    const Whole_Spot whole = whole_spot(reference, id, K);
                    const k_Spot_Figures a = kept.figures(), b = whole.figures;
                    ASSERT_GT(b.rays, 8u) << where;
                    // The rim of the grid is clipped at the stop (S 5), in
                    // the stop's own spot as in the image's.
                    if (sur == 7 || sur == 4) {
                        ASSERT_LT(b.rays, whole.grid_rays) << where;
                    }
                    EXPECT_EQ(a.rays, b.rays) << where;
                    EXPECT_EQ(a.uncliped, b.uncliped) << where;
                    EXPECT_TRUE(same_bits(a.rms, b.rms) && same_bits(a.total_weight, b.total_weight) &&
                                same_bits(a.chf2cen.x(), b.chf2cen.x()) && same_bits(a.chf2cen.y(), b.chf2cen.y()))
                        << where << ": " << a.rms << " " << b.rms;
                    ASSERT_EQ(spots.rows(), whole.bundle.rows()) << where;
                    EXPECT_TRUE(spots == whole.bundle.leftCols<2>()) << where;
                }
    }
}

TEST_F(KeptAnalysis, CostIsThatOfWholePaths) {
    using namespace Cost_Functions;
    CostIntrf& C = cost_intrf();
    const k_Ray_ID top = max_ray_id();
    ASSERT_EQ(top.field, 2u);
    ASSERT_EQ(top.wl, 2u);
    for (const Tracer_Mode& m : k_tracer_modes)
        for (const k_Type_Symmetry sym : {k_Type_Symmetry::NONE, k_Type_Symmetry::ROT})
            for (const bool lat_clr : {true, false}) {
                use(m);
                const std::string where =
                    tracer_mode_text(m) + ", symmetry " + std::to_string(static_cast<int>(sym)) + (lat_clr ? ", lateral" : "");
                Params_CostIntrf p;
                p.grid = 10;
                p.sym = static_cast<std::int32_t>(sym);
                p.wtxy = {1.0, 0.5};
                p.lat_clr = lat_clr;
                C.set_params(p);
                const double cost = C.get_cost();
                // The cost's grids as whole-path rays, traced alone, each
                // slot's moments from them: those the cost took from its rows.
                const k_Surf_ID image{0, g_seq_surf_list.size() - 1};
                const k_Sphere& S_image = *get_surface_by_id(image);
                const Analysis_Helpers::Cost_Func_Help help(p.grid, sym, C.pupil_fill);
                const Analysis_Helpers::Weight_Table Wf = help.get_weights(true), Ww = help.get_weights(false);
                const auto slot = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
                    return (z * (top.field + 1) + f) * (top.wl + 1) + w;
                };
                std::vector<Moments> whole;
                for (std::uint64_t z = 0; z <= top.zoom; ++z)
                    for (std::uint64_t f = 0; f <= top.field; ++f)
                        for (std::uint64_t w = 0; w <= top.wl; ++w) {
                            Rays rays;
                            for (const auto& row : help.gen_pupil_rays({0, w, z, f}))
                                for (const k_Param_RayTrace& start : row) rays.push_back(std::make_unique<k_Ray>(start));
                            std::vector<k_Ray*> list = pointers(rays);
                            ASSERT_EQ(list.size(), C.last_grid().rays({0, w, z, f})) << where;
                            k_Tracer().trace_rays(list, true);
                            k_Bundle_Matrix bundle = bundle_transform_a(list, image, true);
                            bundle_to_local(bundle, S_image, z, true);
                            whole.push_back(Moments::Zero());
                            CostIntrf::bundle_moments(whole.back(), bundle, sym);
                            const Moments* from_rows = C.last_grid().moments_of({0, w, z, f});
                            ASSERT_NE(from_rows, nullptr) << where;
                            EXPECT_TRUE(std::memcmp(whole.back().data(), from_rows->data(), sizeof(Moments)) == 0)
                                << where << ", slot " << whole.size() - 1;
                            EXPECT_GT(whole.back()(2, 2), 0.0) << where;
                        }
                double N = 0.0, D = 0.0;
                const auto add = [&](double c, std::uint64_t f, std::uint64_t w, std::uint64_t z) {
                    const double wt = Wf[f][z] * Ww[w][z];
                    N += c * wt * wt;
                    D += wt * wt;
                };
                if (lat_clr) {
                    for (std::uint64_t z = 0; z <= top.zoom; ++z) {
                        const std::uint64_t pwl = g_system_wavelengths.pwl.value_at(z);
                        for (std::uint64_t f = 0; f <= top.field; ++f)
                            for (std::uint64_t w = 0; w <= top.wl; ++w)
                                add(weighted_spread(whole[slot(f, w, z)], whole[slot(f, pwl, z)], p.wtxy), f, w, z);
                    }
                } else {
                    for (std::uint64_t f = 0; f <= top.field; ++f)
                        for (std::uint64_t w = 0; w <= top.wl; ++w)
                            for (std::uint64_t z = 0; z <= top.zoom; ++z)
                                add(CostIntrf::moments_cost(whole[slot(f, w, z)], p.wtxy), f, w, z);
                }
                ASSERT_GT(D, 0.0);
                EXPECT_TRUE(same_bits(cost, N / D * 1e6)) << where << ": " << cost << " " << N / D * 1e6;
            }
}

}  // namespace
