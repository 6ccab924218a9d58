/*
 * Takes a snapshot of what the reference-ray store holds for one field, wavelength and zoom, then
 * uses it to aim single rays on demand. Construction fills the snapshot through build; a trace
 * call then has a job builder set up an aimer from the stored chief-ray start, and run_job runs it
 * and hands on its ray. The start state gates this path: unless it is ok, no aimer is built and
 * the trace calls throw. Because the values are copied, an object built before the reference rays
 * change goes on using the old ones.
 */
#include "first_order/ray_ident.hpp"

#include <cmath>
#include <string>

#include "base/exceptions.hpp"
#include "base/near_zero.hpp"
#include "first_order/ray_abcd.hpp"
#include "first_order/ray_aimer.hpp"
#include "first_order/ref_rays.hpp"
#include "rays/ray_geometry.hpp"
#include "rays/ray_list.hpp"
#include "rays/tracer.hpp"
#include "surfaces/seq_surf_list.hpp"
#include "surfaces/sphere.hpp"
#include "system/system_settings.hpp"

k_Ray_Ident::k_Ray_Ident() { build(k_Ray_ID{}); }

k_Ray_Ident::k_Ray_Ident(const k_Ray_ID& id) {
    if (!is_valid_ray_id(id)) throw APPception("Invalid ray identification parameters!");
    build(id);
}

void k_Ray_Ident::build(const k_Ray_ID& id) {
    const k_Ref_Rays& R = g_ref_rays;
    ray_id = id;
    const std::uint64_t z = id.zoom;
    fo_valid = R.has_first_order(z);
    large_object = R.get_zoom_flag(z);
    // True when the setting's value is 0; the aimer takes true as its COLLIMATED frame choice.
    frame_variant = g_system_settings.pol_plane.value_at(0) == 0;
    const auto surfaces = R.get_zoom_settings(z);
    // The zoom settings come in the order last, stop, first, so the last surface is element 0.
    last_surf = surfaces[0];
    stop_surf = surfaces[1];
    first_surf = surfaces[2];
    if (fo_valid) {
        enp_radius = 0.5 * R.get_ref_pupil(true, z);
        xp_radius = 0.5 * R.get_ref_pupil(false, z);
        const auto fo = R.get_fo_props(z);
        m_enp = fo[2];
        m_xp = fo[3];
        object_telecentric = near_zero(m_enp);
        // Tested on the magnitude, so -2e11 counts as telecentric while exactly 1e11 does not.
        image_telecentric = std::abs(m_xp) > 1e11;
        const auto enp = R.get_pupil_axis(true, z);
        const auto xp = R.get_pupil_axis(false, z);
        enp_point = enp[0];
        enp_dir = enp[1];
        xp_point = xp[0];
        xp_dir = xp[1];
        const auto steps = R.get_zoom_values(z);
        aim_steps = {steps[0], steps[1]};
    } else {
        aim_steps = {0.001, 0.0001};
        object_telecentric = false;
        image_telecentric = false;
    }
    lens_size = R.lens_size(z);
    // The traces start from the chief ray's record alone.
    ref_starts.clear();
    // Ray index 0 replaces the one in id: the slot's chief ray is the start whichever ray was
    // named.
    if (R.has_ref_ray_set(id)) ref_starts.push_back(R.ref_start_record({0, id.wl, id.zoom, id.field}));
    // This failure stands unless a start record was stored and the chief ray exists. An ok
    // start_state therefore implies that ref_starts has an element, which the job builders rely on
    // when they read ref_starts[0].
    start_state = k_Type_RayStatus::iterator_trouble;
    if (!ref_starts.empty()) {
        const k_Ray* chief = R.get_ref_ray({0, id.wl, id.zoom, id.field});
        if (chief) start_state = chief->status;
    }
}

std::unique_ptr<k_Ray_Aimer> k_Ray_Ident::new_trace_job(const Eigen::Vector2d& point, const k_Surf_ID& surface) const {
    if (!is_ray_status_ok(start_state)) return nullptr;
    auto job = std::make_unique<k_Ray_Aimer>(ref_starts[0], surface, point);
    job->set_modes(large_object, frame_variant);
    job->set_steps(aim_steps[0], aim_steps[1]);
    job->set_scale(lens_size);
    relay_image_aim(*job, point, surface);
    return job;
}

void k_Ray_Ident::relay_image_aim(k_Ray_Aimer& job, const Eigen::Vector2d& point, const k_Surf_ID& surface) const {
    const std::uint64_t n = g_seq_surf_list.size();
    // With five surfaces only index 4 is relayed, and only if last_surf is 3 or less. Testing n <
    // 2 first keeps the unsigned n - 1 from wrapping on an empty list.
    if (!surface.is_sequential() || n < 2 || surface.list_index != n - 1 || last_surf >= n - 1) return;
    const k_Sphere* image = get_surface_by_id(surface);
    const k_Sphere* relay = get_surface_by_id({0, last_surf});
    const std::uint64_t z = ray_id.zoom;
    double sag = 0.0;
    // A point off the image's sag domain cannot be reached: the aim is left to fail.
    if (!image || !relay || !is_ray_status_ok(image->sag_at(point, sag, z))) return;
    const Eigen::Vector3d on_image = image->point_to_global(Eigen::Vector3d(point.x(), point.y(), sag), z);
    const Eigen::Vector3d axis = image->dir_to_global(Eigen::Vector3d::UnitZ(), z);
    // The aimed point and the image's z axis go through global coordinates because set_relay
    // expects both in the relay surface's frame.
    job.set_relay({0, last_surf}, relay->dir_to_local(axis, z).normalized(), relay->point_to_local(on_image, z));
}

std::unique_ptr<k_Ray_Aimer> k_Ray_Ident::new_ref_trace_job(const Eigen::Vector2d& pupil_point,
                                                            bool object_space) const {
    if (!fo_valid || !is_ray_status_ok(start_state)) return nullptr;
    const double r = object_space ? enp_radius : xp_radius;
    const k_Surf_ID target{0, object_space ? first_surf : last_surf};
    Eigen::Matrix3d frame;
    frame.col(0) = object_space ? enp_dir : xp_dir;
    frame.col(1) = object_space ? enp_point : xp_point;
    // The aimer wants lengths in the plane, so pupil units are scaled by the radius: (0, 0.5) with
    // a radius of 10 becomes (0, 5).
    frame.col(2) = Eigen::Vector3d(r * pupil_point.x(), r * pupil_point.y(), 0.0);
    // object_space doubles as the side flag: the entrance pupil is read on the ray arriving at the
    // first surface, the exit pupil on the ray leaving the last.
    auto job = std::make_unique<k_Ray_Aimer>(ref_starts[0], target, frame, object_space);
    job->set_modes(large_object, frame_variant);
    job->set_steps(aim_steps[0], aim_steps[1]);
    // The pupil is the target: its radius is the size of the aim.
    job->set_scale(r > 0.0 ? r : lens_size);
    return job;
}

void k_Ray_Ident::refuse_start() const {
    throw APPception("Could not start: " + keyword_table<k_Type_RayStatus>().get_name(start_state));
}

k_Type_RayStatus k_Ray_Ident::run_job(k_Ray_Aimer& job) {
    // The engines' rays, kept from trace to trace (main thread only).
    static k_Ray_ABCD_Storage engine_rays;
    job.set_storage(&engine_rays);
    // The tables of the system as the last update took them, when nothing
    // has changed since.
    job.set_tracer(g_ref_rays.system_tracer());
    job.run();
    // The caller still owns the job after this call, so the borrowed storage and tracer are
    // detached once the run is over.
    job.set_storage(nullptr);
    job.set_tracer(nullptr);
    std::unique_ptr<k_Ray> ray = job.release_ray();
    k_Type_RayStatus result = job.status;
    if (job.on_target) {
        // The aim leaves the ray traced to its end: one that fails further on
        // (misses a surface) is no success, and keeps its path as traced. A
        // status that is no failure (a stop's aperture passed outside its
        // circle) is the success of the aim.
        result = ray && !is_ray_status_ok(ray->status) ? ray->status : k_Type_RayStatus::success;
    } else if (ray && !is_ray_status_ok(result)) {
        // Only a failed aim gets here; the ray is marked before it is handed over, so the stored
        // ray carries the same failure that is returned.
        ray->abandon(result);
    }
    g_user_rays.set_last_ray(ray);
    return result;
}

k_Type_RayStatus k_Ray_Ident::trace_ray_to_surface(const Eigen::Vector2d& point, const k_Surf_ID& surface) {
    // Checked before a job exists, so a bad surface throws instead of coming back as the aimer's
    // illegal_surface status.
    if (get_surface_by_id(surface) == nullptr) throw APPception("Invalid surface ID!");
    const auto job = new_trace_job(point, surface);
    if (!job) refuse_start();
    return run_job(*job);
}

k_Type_RayStatus k_Ray_Ident::trace_reference_ray(const Eigen::Vector2d& pupil_point, bool object_space) {
    if (!is_ray_status_ok(start_state)) refuse_start();
    // The telecentric flags can be true only with first-order data, as build clears both without
    // it.
    if (object_space && object_telecentric) throw APPception("Object space telecentric!");
    if (!object_space && image_telecentric) throw APPception("Image space telecentric!");
    const auto job = new_ref_trace_job(pupil_point, object_space);
    if (!job) refuse_start();
    return run_job(*job);
}
