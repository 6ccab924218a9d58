/*
 * Keeps a surface's input, decenter, surface and outgoing frames consistent at each zoom position.
 * A write or zoom change lands on the input or decenter frame, and rebuild_frames then composes
 * the two into the surface and outgoing frames according to repos_mode. Changing repos_mode does
 * not by itself rebuild anything here: set_decenter reads the mode for the decenter frame, and
 * rebuild_frames reads it again for the derived ones. The batch transforms at the end of the ray
 * path only read the surface frame.
 */
#include "surfaces/surface_frames.hpp"

#include "core/zoom_state.hpp"
#include "surfaces/surface_geometry.hpp"

namespace {

constexpr std::uint64_t mode_none = static_cast<std::uint64_t>(k_Type_CoordMode::NONE);
constexpr std::uint64_t mode_reverse = static_cast<std::uint64_t>(k_Type_CoordMode::REVERSE);
constexpr std::uint64_t mode_return = static_cast<std::uint64_t>(k_Type_CoordMode::RETURN);
constexpr std::uint64_t mode_bend = static_cast<std::uint64_t>(k_Type_CoordMode::BEND);

}  // namespace

// The REVERSE product is the exact inverse of the general one, so equal angles undo each other.
// RETURN and BEND share the general product and differ only in rebuild_frames.
Eigen::Matrix3d tilt_rotation(std::uint64_t mode, double alpha, double beta, double gamma) {
    if (mode == mode_none) return Eigen::Matrix3d::Identity();
    if (mode == mode_reverse)
        return (rotation_x(alpha) * rotation_y(beta) * rotation_z(gamma)).toRotationMatrix();
    return (rotation_z(-gamma) * rotation_y(-beta) * rotation_x(-alpha)).toRotationMatrix();
}

Eigen::Matrix3d pivot_rotation(std::uint64_t mode, double alpha, double beta, double gamma) {
    if (mode == mode_none) return Eigen::Matrix3d::Identity();
    if (mode == mode_reverse)
        return (rotation_x(-alpha) * rotation_y(-beta) * rotation_z(-gamma)).toRotationMatrix();
    return (rotation_z(gamma) * rotation_y(beta) * rotation_x(alpha)).toRotationMatrix();
}

k_SurfCoord_Intrf::k_SurfCoord_Intrf() = default;

// The input rotation stays as it was. The origin's zoom state stands for the whole frame, since
// the zoom and dezoom methods switch origin and rotation together.
void k_SurfCoord_Intrf::set_position(const Eigen::Vector3d& position, std::uint64_t z) {
    input_position.set(z, position);
    rebuild_after_write(input_position.not_zoomed(), z);
}

void k_SurfCoord_Intrf::set_frame(const Eigen::Vector3d& position, const Eigen::Matrix3d& rotation,
                                  std::uint64_t z) {
    input_position.set(z, position);
    input_rotation.set(z, rotation);
    rebuild_after_write(input_position.not_zoomed(), z);
}

void k_SurfCoord_Intrf::set_decenter(const k_Params_Decenter& r) {
    const std::uint64_t mode = repos_mode.value_at(r.zoom);
    decenter_rotation.set(r.zoom, tilt_rotation(mode, r.ALPHA, r.BETA, r.GAMMA));
    // The pivot: the decenter moves the point c of the input frame by
    // (I - P) c, which is where the tilted surface puts c back onto itself. This
    // holds exactly for a single tilt, where P is the inverse of the decenter
    // rotation. With two or more tilts P turns about the axes in the other order
    // and is no longer that inverse, so c is not a fixed point of the move; the
    // formula is kept as it stands because designs are written against it.
    const Eigen::Vector3d c(r.XOF, r.YOF, r.ZOF);
    // Example in a forward mode: c = (0, 0, 10) and ALPHA of 90 degrees give P c = (0, -10, 0), so
    // w = (0, 10, 10); seen from that origin through the tilt, c is again at (0, 0, 10).
    const Eigen::Vector3d w = c - pivot_rotation(mode, r.ALPHA, r.BETA, r.GAMMA) * c;
    // REVERSE subtracts d. With NONE, P is the identity, so w is zero and d is ignored: the
    // decenter frame coincides with the input frame.
    const Eigen::Vector3d d(r.X, r.Y, r.Z);
    Eigen::Vector3d t = w;
    if (mode == mode_reverse)
        t -= d;
    else if (mode != mode_none)
        t += d;
    decenter_position.set(r.zoom, t);
    rebuild_after_write(decenter_position.not_zoomed(), r.zoom);
}

void k_SurfCoord_Intrf::reset_decenter() {
    // Collapse to one value first, so that the writes at 0 below stand for all zoom positions.
    decenter_position.dezoom(0);
    decenter_rotation.dezoom(0);
    dezoom_derived_if_unfed();
    decenter_position.set(0, Eigen::Vector3d::Zero());
    decenter_rotation.set(0, Eigen::Matrix3d::Identity());
    // No rebuild is needed: with a zero decenter and no tilt, every mode derives exactly the input
    // frame.
    surface_position = input_position;
    outgoing_position = input_position;
    surface_rotation = input_rotation;
    outgoing_rotation = input_rotation;
}

void k_SurfCoord_Intrf::zoom_frames() {
    input_position.zoom();
    input_rotation.zoom();
    surface_position.zoom();
    surface_rotation.zoom();
    outgoing_position.zoom();
    outgoing_rotation.zoom();
}

void k_SurfCoord_Intrf::zoom_decenter() {
    decenter_position.zoom();
    decenter_rotation.zoom();
    surface_position.zoom();
    surface_rotation.zoom();
    outgoing_position.zoom();
    outgoing_rotation.zoom();
}

void k_SurfCoord_Intrf::dezoom_frames(std::uint64_t p) {
    input_position.dezoom(p);
    input_rotation.dezoom(p);
    // The sources must be collapsed before this test. It keeps the derived values of position 0,
    // not of p, so the rebuild after it is what makes them match the value kept.
    dezoom_derived_if_unfed();
    rebuild_all();
}

void k_SurfCoord_Intrf::dezoom_decenter(std::uint64_t p) {
    decenter_position.dezoom(p);
    decenter_rotation.dezoom(p);
    dezoom_derived_if_unfed();
    rebuild_all();
}

void k_SurfCoord_Intrf::set_gls_frame(bool gls1, const k_Zoom_P<Eigen::Vector3d>& position,
                                      const k_Zoom_P<Eigen::Matrix3d>& rotation) {
    (gls1 ? gls1_position : gls2_position) = position;
    (gls1 ? gls1_rotation : gls2_rotation) = rotation;
}

// The medium frame is a snapshot: later moves of the surface do not reach it until it is set
// again.
void k_SurfCoord_Intrf::reset_gls_frame(bool gls1) { set_gls_frame(gls1, surface_position, surface_rotation); }

void k_SurfCoord_Intrf::points_to_local(Eigen::Ref<Eigen::Matrix3Xd> points, std::uint64_t z) const {
    // R (p - t) column by column, through the columns' storage (no checked
    // block per column); the product is Eigen's, so its sums are as before.
    const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
    const double* t = surface_position.ref_at(z).data();
    // The outer stride steps from column to column even when the block is part of a larger matrix.
    const Eigen::Index stride = points.outerStride();
    double* p = points.data();
    for (Eigen::Index i = 0; i < points.cols(); ++i, p += stride) {
        const Eigen::Vector3d q = R * Eigen::Vector3d(p[0] - t[0], p[1] - t[1], p[2] - t[2]);
        p[0] = q.x();
        p[1] = q.y();
        p[2] = q.z();
    }
}

void k_SurfCoord_Intrf::dirs_to_local(Eigen::Ref<Eigen::Matrix3Xd> dirs, std::uint64_t z) const {
    const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
    for (Eigen::Index i = 0; i < dirs.cols(); ++i) {
        // Directions have no origin, so only the rotation applies.
        const Eigen::Vector3d w = R * dirs.col(i);
        dirs.col(i) = w;
    }
}

void k_SurfCoord_Intrf::rebuild_frames(std::uint64_t z) {
    const std::uint64_t mode = repos_mode.value_at(z);
    const Eigen::Vector3d& t0 = input_position.ref_at(z);
    const Eigen::Matrix3d& R0 = input_rotation.ref_at(z);
    const Eigen::Vector3d& t1 = decenter_position.ref_at(z);
    const Eigen::Matrix3d& R1 = decenter_rotation.ref_at(z);
    // The decenter origin is given in input axes, so R0 transposed turns it into global ones
    // before it is added.
    const Eigen::Vector3d T = t0 + R0.transpose() * t1;
    const Eigen::Matrix3d M = R1 * R0;
    // Copies first: the members read above may be the ones written below.
    Eigen::Vector3d surf_t = T, out_t = T;
    Eigen::Matrix3d surf_R = M, out_R = M;
    // REVERSE keeps the surface on the input frame and moves only what follows; RETURN does the
    // opposite.
    if (mode == mode_reverse) {
        surf_t = t0;
        surf_R = R0;
    } else if (mode == mode_return) {
        out_t = t0;
        out_R = R0;
    } else if (mode == mode_bend) {
        // The tilt is applied a second time: a 45 degree tilt turns the outgoing axes by 90
        // degrees, as a fold mirror does the beam.
        out_R = R1 * M;
    }
    surface_position.set(z, surf_t);
    surface_rotation.set(z, surf_R);
    outgoing_position.set(z, out_t);
    outgoing_rotation.set(z, out_R);
}

void k_SurfCoord_Intrf::rebuild_after_write(bool written_single, std::uint64_t z) {
    // A single value feeds every position, so a zoomed surface frame would go stale everywhere but
    // at z.
    if (written_single && !surface_position.not_zoomed())
        rebuild_all();
    else
        rebuild_frames(z);
}

void k_SurfCoord_Intrf::rebuild_all() {
    // The bound is inclusive: with g_num_zooms at 3, positions 0 to 3 are rebuilt.
    const std::uint64_t last = surface_position.not_zoomed() ? 0 : g_num_zooms;
    for (std::uint64_t z = 0; z <= last; ++z) rebuild_frames(z);
}

void k_SurfCoord_Intrf::dezoom_derived_if_unfed() {
    // One zoomed source is enough to need a derived frame per position.
    if (!input_position.not_zoomed() || !decenter_position.not_zoomed()) return;
    surface_position.dezoom(0);
    surface_rotation.dezoom(0);
    outgoing_position.dezoom(0);
    outgoing_rotation.dezoom(0);
}
