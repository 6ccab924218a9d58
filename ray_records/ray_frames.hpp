#pragma once
// The local axes of a ray, in which a Jones vector gives its polarisation, built
// from its direction in one of the two ways of the POL_PLANE setting:
// - COLLIMATED: the global axes carried by the smallest rotation that turns the
//   z axis onto the ray (onto the reversed ray when it runs backwards, dir.z < 0);
// - RAYLOCAL: local x horizontal (perpendicular to the global y axis), local z the
//   ray, local y = z × x.
// Also the field conversions between global and local coordinates, and the
// interpolation between two start records.
//
// A frame is a plain value owned by its caller; parallel jobs each use their own.
// The axes of a direction are a function of it and the construction alone; each
// thread keeps the last few it made and takes them again, bit for bit.
#include <Eigen/Core>

#include "ray_records/ray_state.hpp"

struct k_Ray_Frames {
    // Rows: the local x, y and z axes in global coordinates.
    Eigen::Matrix3d to_local = Eigen::Matrix3d::Identity();
    // The transpose of to_local.
    Eigen::Matrix3d to_global = Eigen::Matrix3d::Identity();
    // True: COLLIMATED, false: RAYLOCAL.
    bool collimated = true;

    // Both matrices the identity, and the construction chosen.
    void init(bool collimated_axes);
    // As init, with the construction of the system setting POL_PLANE.
    void init_from_settings();

    // The local axes of a direction (a unit vector for COLLIMATED). A COLLIMATED
    // direction without a transverse part (along +z or -z) gets the global axes,
    // whatever the frame held before.
    void set_local_axes(const Eigen::Vector3d& dir);

    // The RAYLOCAL frame of a direction.
    static k_Ray_Frames raylocal(const Eigen::Vector3d& dir) {
        k_Ray_Frames frames;
        frames.init(false);
        frames.set_local_axes(dir);
        return frames;
    }

    // Axes from the record's direction, then the record's field in local
    // coordinates: the Jones vector, then the longitudinal part.
    void apply_to_state(const k_Param_RayTrace& record, Eigen::Vector3cd& local_field);
    // Axes from the record's direction, then the record's field := the Jones
    // vector (along local x and y) in global coordinates.
    void apply_to_param(k_Param_RayTrace& record, const Eigen::Vector2cd& jones);

    // The record at fraction t (any real t) between a and b: a's copy with the
    // position interpolated linearly and the direction (and a's field with it)
    // turned from a's towards b's by t times the angle between them.
    static k_Param_RayTrace transform_param_record(const k_Param_RayTrace& a, const k_Param_RayTrace& b,
                                                   double t);

private:
    // set_local_axes made anew.
    void make_local_axes(const Eigen::Vector3d& dir);
};
