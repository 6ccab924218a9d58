// The marginal rays of the reference-ray store: four rays per slot through
// the rim of the entrance pupil, traced through the paraxial pupil points or
// aimed at the rim of the stop; and the start records and fans the analyses
// and the scene read.
#include <algorithm>
#include <cmath>

#include "core/zoom_state.hpp"
#include "first_order/ref_rays.hpp"
#include "ray_records/ray_frames.hpp"
#include "ray_records/ray_status.hpp"
#include "rays/tracer.hpp"
#include "surfaces/sphere.hpp"

namespace {

using S = k_Type_RayStatus;

// The largest number of fan rays on each side of the chief ray.
constexpr std::uint64_t k_max_fan_rays = 169;

}  // namespace

k_Param_RayTrace k_Ref_Rays::default_marginal_start(std::uint64_t w, std::uint64_t z) const {
    k_Param_RayTrace d;
    d.wl = w;
    d.zoom = z;
    d.state.medium = object_medium(true, z);
    return d;
}

void k_Ref_Rays::reset_marginal_rays(const std::vector<bool>* placed) {
    // Back to the default start rather than the last one, so that a ray the
    // step leaves out holds nothing of an earlier update.
    std::uint64_t n = 0;
    for (auto& f : rays)
        for (std::uint64_t w = 0; w < f.size(); ++w)
            for (std::uint64_t z = 0; z < f[w].size(); ++z, ++n) {
                Slot& s = f[w][z];
                const bool kept = placed && n < placed->size() && (*placed)[n];
                for (std::uint64_t k = kept ? k_rays_per_slot : 1; k < s.size(); ++k) {
                    s[k]->set_start(default_marginal_start(w, z));
                    s[k]->status = S::iterator_trouble;
                }
            }
}

void k_Ref_Rays::fill_missing_rays(std::uint64_t f, std::uint64_t w, std::uint64_t z) {
    if (!slot_held(f, w, z)) return;
    Slot& slot = rays[f][w][z];
    while (slot.size() < k_rays_per_slot) {
        slot.push_back(std::make_unique<k_Ray>(default_marginal_start(w, z)));
        slot.back()->status = S::iterator_trouble;
    }
}

k_Param_RayTrace k_Ref_Rays::ref_start_record(const k_Ray_ID& id) const {
    const k_Ray& ray = *rays[id.field][id.wl][id.zoom][id.ray];
    k_Param_RayTrace r;
    r.wl = id.wl;
    r.zoom = id.zoom;
    r.sequential = true;
    r.status = S::success;
    r.state = ray.first;
    // The first node holds the field as an amplitude in the start medium; a
    // start gives it for unit power (the placement scales it again).
    const double e2 = r.state.E.squaredNorm();
    if (e2 > 0.0) r.state.E /= std::sqrt(e2);
    r.state.blocked = false;
    const k_Sphere* frame = large_object.value_at(id.zoom) ? first_surfaces[id.zoom] : object_surface;
    return frame ? frame->ray_to_local(r) : r;
}

std::array<k_Param_RayTrace, 5> k_Ref_Rays::marginal_start_records(std::uint64_t f, std::uint64_t w,
                                                                    std::uint64_t z) const {
    const std::array<Eigen::Vector3d, 5> P = get_marginal_targets(f, z);
    k_Param_RayTrace T = ref_start_record({0, w, z, f});
    std::array<k_Param_RayTrace, 5> out;
    if (large_object.value_at(z)) {
        const k_Ray_Frames frames = k_Ray_Frames::raylocal(T.state.dir);
        for (int i = 0; i < 5; ++i) {
            Eigen::Vector3d D = frames.to_local * (P[i] - P[0]);
            D.z() = 0.0;
            out[i] = T;
            out[i].state.pos = T.state.pos + frames.to_global * D;
        }
        return out;
    }
    for (int i = 0; i < 5; ++i) {
        if (aim_start_at_point(T, entry_to_object_frame(z, P[i]))) {
            out[i] = T;
        } else {
            out[i] = T;
            if (is_ray_status_ok(out[i].status)) out[i].status = S::iterator_trouble;
        }
    }
    return out;
}

void k_Ref_Rays::define_marginal_rays() {
    aim_jobs.clear();
    // The slots whose rays 1 to 4 are placed below, in the order
    // reset_marginal_rays walks them: only the others go back to the
    // default start (placing reads nothing of a marginal ray).
    std::vector<bool> placed;
    std::vector<std::uint64_t> first_slot;
    for (const auto& f : rays)
        for (const auto& w : f) {
            first_slot.push_back(placed.size());
            placed.resize(placed.size() + w.size(), false);
        }
    const auto mark = [&](std::uint64_t f, std::uint64_t w, std::uint64_t z) {
        std::uint64_t i = 0;
        for (std::uint64_t g = 0; g < f; ++g) i += rays[g].size();
        placed[first_slot[i + w] + z] = true;
    };
    for (std::uint64_t z = 0; z < zoom_count && z <= g_num_zooms; ++z) {
        if (!has_first_order(z)) {
            for (std::uint64_t f = 0; f < rays.size(); ++f)
                for (std::uint64_t w = 0; w < wavelength_count; ++w) fill_missing_rays(f, w, z);
            continue;
        }
        const double r = fo_props[z].stop_radius;
        const Eigen::Vector2d A[5] = {{0, 0}, {r, 0}, {-r, 0}, {0, r}, {0, -r}};
        for (std::uint64_t f = 0; f < rays.size(); ++f)
            for (std::uint64_t w = 0; w < wavelength_count; ++w) {
                if (!slot_held(f, w, z)) continue;
                Slot& slot = rays[f][w][z];
                if (slot.empty() || !is_ray_status_ok(slot[0]->status) || is_held(slot[0].get())) {
                    fill_missing_rays(f, w, z);
                    continue;
                }
                const std::array<k_Param_RayTrace, 5> St = marginal_start_records(f, w, z);
                mark(f, w, z);
                // The centre start, when usable, is the fallback of every rim ray.
                const bool centre = is_ray_status_ok(St[0].status);
                for (std::uint64_t k = 1; k < k_rays_per_slot; ++k) {
                    const bool usable = is_ray_status_ok(St[k].status);
                    // Every ray restarts from its record, usable or not, so
                    // that a ray left out keeps no start of an earlier update.
                    if (slot.size() <= k)
                        slot.push_back(std::make_unique<k_Ray>(St[k]));
                    else
                        slot[k]->set_start(St[k]);
                    k_Ray* ray = slot[k].get();
                    if (usable || (marginal_iteration && centre)) {
                        release_ray(ray);
                        ray->status = S::success;
                        add_aim_job(ray, St.data(), centre ? 1 : 0, A[k]);
                    } else {
                        ray->status = St[k].status;
                        hold_ray(ray);
                    }
                }
            }
    }
    reset_marginal_rays(&placed);
    run_aim_jobs(marginal_iteration);
}

bool k_Ref_Rays::has_ref_ray_set(const k_Ray_ID& id) const {
    const Slot* slot = slot_exists(id.field, id.wl, id.zoom) ? find_slot(id.field, id.wl, id.zoom) : nullptr;
    return slot && slot->size() == k_rays_per_slot && has_first_order(id.zoom) &&
           is_ray_status_ok((*slot)[0]->status);
}

std::vector<k_Param_RayTrace> k_Ref_Rays::get_ref_ray_set(const k_Ray_ID& id) const {
    std::vector<k_Param_RayTrace> out;
    if (!has_ref_ray_set(id)) return out;
    for (std::uint64_t k = 0; k < k_rays_per_slot; ++k) out.push_back(ref_start_record({k, id.wl, id.zoom, id.field}));
    return out;
}

std::vector<std::unique_ptr<k_Ray>> k_Ref_Rays::trace_scene_rays(const k_Ray_ID& id, std::uint64_t n,
                                                                 bool y_fan) const {
    std::vector<std::unique_ptr<k_Ray>> out;
    const std::vector<k_Param_RayTrace> set = get_ref_ray_set(id);
    if (set.empty()) return out;
    const std::uint64_t c = std::min(n, k_max_fan_rays);
    interpolate_rays(c, set[0], set[y_fan ? 3 : 1], out);
    interpolate_rays(c, set[0], set[y_fan ? 4 : 2], out);
    std::vector<k_Ray*> list;
    for (auto& r : out) list.push_back(r.get());
    k_Tracer().trace_rays(list, true);
    return out;
}

void k_Ref_Rays::interpolate_rays(std::uint64_t n, const k_Param_RayTrace& a, const k_Param_RayTrace& b,
                                  std::vector<std::unique_ptr<k_Ray>>& out) {
    for (std::uint64_t i = 1; i <= n; ++i)
        out.push_back(std::make_unique<k_Ray>(
            k_Ray_Frames::transform_param_record(a, b, static_cast<double>(i) / static_cast<double>(n + 1))));
}
