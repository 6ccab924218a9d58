#pragma once
// Tracing through the system's lenses (LensFixture): apertures opened wide
// (until the reference rays size them, every automatic aperture is 0), start
// records on a surface, a radial gradient-index glass, and traces of one ray.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lens_fixture.hpp"
#include "materials/glass_params.hpp"
#include "ray_records/ray.hpp"
#include "rays/tracer.hpp"
#include "system/field_list.hpp"

class TraceFixture : public LensFixture {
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
