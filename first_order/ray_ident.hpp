#pragma once
// One real ray of the system named by field, wavelength and zoom position,
// traced on demand: aimed at a local (x, y) point of a surface, or through a
// point of the entrance or exit pupil given in units of the pupil radius.
//
// At construction the identification is checked against the system and every
// value the traces need is copied from the reference rays (the chief ray's
// start record when the slot holds its five, its status, the pupils of the zoom
// position and the aiming settings); the object keeps no pointer into them.
// Every trace starts from the chief ray's start record, so identifications
// that differ only in the ray index trace the same ray.
//
// A trace hands its ray, whatever its status, to g_user_rays as the last
// single ray and returns the status: success when the aim converged and the
// ray then went on to its end, the ray's own failure when it converged and
// failed further on, the aim's failure otherwise. Refusals
// (bad identification or surface, a start that failed, a telecentric pupil)
// are thrown as APPception before anything is traced. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "ray_records/ray_id.hpp"
#include "ray_records/ray_state.hpp"
#include "ray_records/ray_status.hpp"
#include "ray_records/surface_id.hpp"

class k_Ray_Aimer;

class k_Ray_Ident {
public:
    struct Start_State {
        k_Type_RayStatus state = k_Type_RayStatus::iterator_trouble;
        bool first_order = false;
    };
    struct Telecentric {
        bool object_space = false;
        bool image_space = false;
    };

    // The all-zero identification, unchecked.
    k_Ray_Ident();
    // "Invalid ray identification parameters!" outside the current system.
    explicit k_Ray_Ident(const k_Ray_ID& id);

    Start_State get_start_state() const { return {start_state, fo_valid}; }
    Telecentric get_telecentric() const { return {object_telecentric, image_telecentric}; }

    // An aimer at the local point of the surface; null when the start failed.
    // The transfer-matrix engine never ends on the image surface: an aim at a
    // point of it takes its corrections from the ray leaving the last surface
    // before it, crossing a plane through that point (the miss is still
    // measured on the image).
    std::unique_ptr<k_Ray_Aimer> new_trace_job(const Eigen::Vector2d& point, const k_Surf_ID& surface) const;
    // An aimer through the pupil point (object space: entrance pupil, seen
    // arriving at the first surface; else exit pupil, leaving the last one);
    // null without first order or when the start failed.
    std::unique_ptr<k_Ray_Aimer> new_ref_trace_job(const Eigen::Vector2d& pupil_point, bool object_space) const;

    k_Type_RayStatus trace_ray_to_surface(const Eigen::Vector2d& point, const k_Surf_ID& surface);
    k_Type_RayStatus trace_reference_ray(const Eigen::Vector2d& pupil_point, bool object_space);

    k_Type_RayStatus start_state = k_Type_RayStatus::iterator_trouble;
    k_Ray_ID ray_id;
    bool fo_valid = false;
    bool large_object = false;
    bool frame_variant = false;
    bool object_telecentric = false;
    bool image_telecentric = false;
    double enp_radius = 0.0;
    double m_enp = 0.0;
    double xp_radius = 0.0;
    double m_xp = 0.0;
    std::uint64_t first_surf = 0;
    std::uint64_t stop_surf = 0;
    std::uint64_t last_surf = 0;
    Eigen::Vector3d enp_point = Eigen::Vector3d::Zero();
    Eigen::Vector3d enp_dir = Eigen::Vector3d::Zero();
    Eigen::Vector3d xp_point = Eigen::Vector3d::Zero();
    Eigen::Vector3d xp_dir = Eigen::Vector3d::Zero();
    Eigen::Vector2d aim_steps{0.001, 0.0001};
    // The lens's size at the zoom position, against which the misses of a
    // trace aimed at a point of a surface are measured (a pupil trace
    // measures them against the pupil's radius).
    double lens_size = 1.0;
    // The chief ray's start record (first of the slot's five), when the slot
    // has its five; empty otherwise.
    std::vector<k_Param_RayTrace> ref_starts;

private:
    void build(const k_Ray_ID& id);
    // The relay of an aim at a point of the image surface; other surfaces,
    // and points where the image has no sag, keep the plain aim.
    void relay_image_aim(k_Ray_Aimer& job, const Eigen::Vector2d& point, const k_Surf_ID& surface) const;
    // Runs the aimer, hands its ray to g_user_rays, answers the result. The
    // ray of an aim that failed keeps only its start and carries the failure;
    // that of an aim that converged keeps its path, failed or not.
    static k_Type_RayStatus run_job(k_Ray_Aimer& job);
    // "Could not start: " and the start state's keyword.
    [[noreturn]] void refuse_start() const;
};
