#pragma once
// Tracing through the system's lenses (LensFixture): apertures opened wide
// (until the reference rays size them, every automatic aperture is 0), start
// records on a surface, a radial gradient-index glass, and traces of one ray.
// The reference rays do not follow the system while the fixture lives (as in
// a process where they were never updated): the apertures a test sets stay as
// it set them. When they followed it before (a program's session makes them
// do so), they follow it again afterwards, updated for the default system.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/worker_threads.hpp"
#include "first_order/ref_rays.hpp"
#include "lens_fixture.hpp"
#include "materials/glass_params.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "surfaces/conic.hpp"
#include "system/field_list.hpp"
#include "system/wavelength_item.hpp"
#include "system/wavelength_list.hpp"

class Ref_Rays_Held {
public:
    Ref_Rays_Held() { g_ref_rays.live = false; }
    ~Ref_Rays_Held() {
        if (was_live) g_ref_rays.update_all();
    }
    Ref_Rays_Held(const Ref_Rays_Held&) = delete;
    Ref_Rays_Held& operator=(const Ref_Rays_Held&) = delete;

private:
    const bool was_live = g_ref_rays.live;
};

class TraceFixture : private Ref_Rays_Held, public LensFixture {
public:
    using S = k_Type_RayStatus;
    using V = Eigen::Vector3d;

    // One field, as the default system has it.
    TraceFixture() { g_fields.reset(); }

    // Every surface of both lists gets the automatic semi-aperture r.
    static void open_apertures(double r = 1e3) {
        for (std::uint64_t i = 0; i < g_seq_surf_list.size(); ++i) g_seq_surf_list.set_auto_aperture(i, r);
        for (std::uint64_t i = 0; i < g_nseq_surf_list.size(); ++i) g_nseq_surf_list.set_auto_aperture(i, r);
    }

    // ten_surface_lens with surface 2 decentred by 0.3 in y, surface 6 tilted
    // by 1.5 degrees (ALPHA) and surface 8 a conic (CUY -0.01, CONY -0.5, THI
    // 2), apertures 50: plain surfaces with others among them.
    static void ten_surface_lens_with_others() {
        ten_surface_lens();
        set(2, P::REPOS, std::string("BASIC"));
        set(2, P::Y, 0.3);
        set(6, P::REPOS, std::string("BASIC"));
        set(6, P::ALPHA, 1.5);
        g_seq_surf_list.del_denizen(8);
        insert<k_Conic>(8);
        set(8, P::CUY, -0.01);
        set(8, P::CONY, -0.5);
        set(8, P::THI, 2.0);
        open_apertures(50.0);
    }

    // ten_surface_lens with the apertures the batch tests in both ways: a
    // rectangle (half-widths 3 and 2) on list position 1, the automatic
    // circle of radius 4 on position 3 (tested in the kernels), a ring of
    // inner radius 1 on position 5.
    static void edged_apertures() {
        ten_surface_lens();
        open_apertures(50.0);
        set(1, P::APE, std::string("REC"));
        set(1, P::MX_APE, 20.0);
        set(1, P::SZX, 3.0);
        set(1, P::SZY, 2.0);
        g_seq_surf_list.set_auto_aperture(3, 4.0);
        set(5, P::APE, std::string("CIR"));
        set(5, P::MX_APE, 50.0);
        set(5, P::SZX, 1.0);
        set(5, P::SZY, 50.0);
    }

    // A start on a surface, position and direction in its frame.
    static k_Param_RayTrace start_on(k_Surf_ID sur, const V& pos, const V& dir, bool sequential = true) {
        k_Param_RayTrace r;
        r.sequential = sequential;
        r.state.sur = sur;
        r.state.pos = pos;
        r.state.dir = dir.normalized();
        return r;
    }
    static k_Param_RayTrace start_at(std::uint64_t surface, const V& pos, const V& dir) {
        return start_on({0, surface}, pos, dir);
    }

    // One ray traced by a tracer of the standard limits (or those given).
    static k_Ray trace(const k_Param_RayTrace& start, bool forward = true, std::uint64_t max_segments = 1000) {
        k_Ray ray(start);
        k_Tracer tracer(1e-6, max_segments);
        std::vector<k_Ray*> rays{&ray};
        tracer.trace_rays(rays, forward);
        return ray;
    }

    // A gradient-index glass of the index 1.5 .. 2.5 table and the profile
    // parameters GP0 (the integration step), GP1, GP2 given.
    static void add_grin_glass(const std::string& name, k_Type_GRIN profile, const std::vector<double>& gp) {
        k_Params_GlassInformation info;
        info.name = name;
        info.state = static_cast<std::int32_t>(k_Type_Matter::SOLID);
        info.density = 2.5;
        info.grin = static_cast<std::int32_t>(profile);
        k_Params_GlassFactory recipe;
        recipe.dispersion = static_cast<std::int32_t>(k_Type_Dispersion::INTERPOLATE);
        recipe.dispersion_data = {{0.3, 2.5}, {1.5, 1.5}};
        glasses_in_use().add_myglass(info, recipe);
        for (std::size_t i = 0; i < gp.size(); ++i)
            glasses_in_use().find_glass(name)->set_value(param_offset(k_Type_Params::GP0, static_cast<std::int32_t>(i)),
                                                         0, k_Prm_Value(gp[i]));
    }
    // "GRAD": n = n0 (1 + b r^2) about the axis of the medium frame, n0 1.5.
    static void add_radial_grin(double b) { add_grin_glass("GRAD", k_Type_GRIN::RADIAL, {0.1, b}); }

    // The point where the line (p, d) crosses y = 0.
    static double axis_crossing_z(const V& p, const V& d) { return p.z() - p.y() * d.z() / d.y(); }
};

// The tracer's two switches, and every combination of them.
struct Tracer_Mode {
    bool fused, batch;
};
inline constexpr Tracer_Mode k_tracer_modes[] = {{false, false}, {true, false}, {false, true}, {true, true}};

inline std::string tracer_mode_text(const Tracer_Mode& m) {
    return std::string(m.fused ? "fused" : "general") + (m.batch ? ", batch" : "");
}

// A trace fixture that also puts back the worker count and the system's
// wavelengths, which its tests change.
class Workers_Trace_Fixture : public TraceFixture {
public:
    Workers_Trace_Fixture() : saved_workers(get_worker_threads()) {}
    ~Workers_Trace_Fixture() override {
        set_worker_threads(saved_workers);
        system_wavelengths().reset();
    }

    static void add_wavelength(std::uint64_t pos, double wl) {
        auto item = std::make_shared<k_Denlambda>();
        item->set_value(k_Type_Params::WL, 0, k_Prm_Value(wl));
        system_wavelengths().ins_denizen(pos, item);
    }

    // A singlet of NBK7 at `wavelengths` wavelengths (up to 4: 0.6, 0.45 and
    // 0.7 um added) and three zoom positions (THI of surface 2 and CUY of
    // surface 1 zoomed), the first surface clipping at 6.
    static void singlet_zoomed(std::uint64_t wavelengths) {
        singlet(0.02, -0.02, 5.0, "NBK7", 100.0, 95.0);
        const double more[] = {0.6, 0.45, 0.7};
        for (std::uint64_t w = 1; w < wavelengths && w < 4; ++w) add_wavelength(w, more[w - 1]);
        zooms(2);
        g_seq_surf_list.zoom_param(2, k_Type_Params::THI);
        g_seq_surf_list.zoom_param(1, k_Type_Params::CUY);
        set(2, k_Type_Params::THI, 90.0, 1);
        set(1, k_Type_Params::CUY, 0.025, 2);
        open_apertures(30.0);
        // Starts outside the first surface's aperture go on without power.
        g_seq_surf_list.set_auto_aperture(1, 6.0);
    }

private:
    std::uint64_t saved_workers;
};

// Two path states hold the same kind, surface, medium, sense and blocking and
// the same bits in every number.
inline bool identical_states(const k_Ray_State& a, const k_Ray_State& b) {
    const auto same_bits = [](const void* x, const void* y, std::size_t n) { return std::memcmp(x, y, n) == 0; };
    return a.type == b.type && a.sur == b.sur && a.medium == b.medium && a.forward_sense == b.forward_sense &&
           a.blocked == b.blocked &&
           same_bits(a.dir.data(), b.dir.data(), sizeof(a.dir)) &&
           same_bits(a.pos.data(), b.pos.data(), sizeof(a.pos)) &&
           same_bits(a.E.data(), b.E.data(), sizeof(a.E)) && same_bits(&a.phase, &b.phase, sizeof(a.phase)) &&
           same_bits(&a.ncost, &b.ncost, sizeof(a.ncost));
}

// Two paths of the same bits: status, sequential flag, first and current
// nodes and every segment.
inline void expect_same_path(const k_Ray& a, const k_Ray& b, const std::string& where) {
    EXPECT_EQ(a.status, b.status) << where;
    EXPECT_EQ(a.current_sequential, b.current_sequential) << where;
    EXPECT_TRUE(identical_states(a.first, b.first)) << where << ", first";
    EXPECT_TRUE(identical_states(a.current, b.current)) << where << ", current";
    ASSERT_EQ(a.segments.size(), b.segments.size()) << where;
    for (std::size_t k = 0; k < a.segments.size(); ++k) {
        EXPECT_TRUE(identical_states(a.segments[k].before, b.segments[k].before)) << where << ", segment " << k;
        EXPECT_TRUE(identical_states(a.segments[k].after, b.segments[k].after)) << where << ", segment " << k;
    }
}

// The rays of a set for which f holds.
template <class Rays, class F>
std::uint64_t count_if(const Rays& rays, const F& f) {
    std::uint64_t n = 0;
    for (const auto& r : rays) n += f(*r);
    return n;
}

// n starts from the point p of surface `on` (its frame) over a disk of slopes
// up to `slope` (an even spread), the axial direction first.
inline std::vector<k_Param_RayTrace> ray_fan(std::uint64_t on, const Eigen::Vector3d& p, double slope, int n,
                                             std::uint64_t wl = 0, std::uint64_t zoom = 0) {
    std::vector<k_Param_RayTrace> out;
    for (int i = 0; i < n; ++i) {
        const double f = slope * std::sqrt(static_cast<double>(i) / n), a = 2.399963 * i;
        k_Param_RayTrace r = TraceFixture::start_at(on, p, Eigen::Vector3d(f * std::cos(a), f * std::sin(a), 1.0));
        r.wl = wl;
        r.zoom = zoom;
        out.push_back(r);
    }
    return out;
}

// For TraceFixture::edged_apertures: axial starts on the edges of the
// rectangle of position 1 and of the automatic circle of position 3, which
// they meet where they start (the last point inside, exactly on the edge, and
// the next double out), and a fan from the object over the ring.
inline std::vector<k_Param_RayTrace> edge_starts() {
    using V = Eigen::Vector3d;
    std::vector<k_Param_RayTrace> out = ray_fan(0, V(0, 0.5, 0), 0.04, 200);
    const V axial(0, 0, 1);
    for (const double x : {3.0, -3.0, std::nextafter(3.0, 4.0), std::nextafter(-3.0, -4.0)})
        out.push_back(TraceFixture::start_at(1, V(x, 0.5, 0), axial));
    for (const double y : {2.0, std::nextafter(2.0, 3.0)}) out.push_back(TraceFixture::start_at(1, V(-0.5, y, 0), axial));
    // The largest r with r^2 within the circle's test, and the next double.
    const double sq = g_seq_surf_list.get_surface(3)->auto_clip_sq(0);
    double r = std::sqrt(sq);
    while (r * r > sq) r = std::nextafter(r, 0.0);
    while (std::nextafter(r, 2 * r) * std::nextafter(r, 2 * r) <= sq) r = std::nextafter(r, 2 * r);
    for (const double e : {r, std::nextafter(r, 2 * r)}) {
        out.push_back(TraceFixture::start_at(3, V(e, 0, 0), axial));
        out.push_back(TraceFixture::start_at(3, V(0, -e, 0), axial));
    }
    return out;
}

// n parallel starts along dir from points of surface `on` over a disk of
// radius h.
inline std::vector<k_Param_RayTrace> parallel_beam(std::uint64_t on, double h, int n,
                                                   const Eigen::Vector3d& dir = Eigen::Vector3d(0, 0, 1)) {
    std::vector<k_Param_RayTrace> out;
    for (int i = 0; i < n; ++i) {
        const double f = h * std::sqrt((i + 0.5) / n), a = 2.399963 * i;
        out.push_back(TraceFixture::start_at(on, Eigen::Vector3d(f * std::cos(a), f * std::sin(a), 0.0), dir));
    }
    return out;
}
