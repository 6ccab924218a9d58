#pragma once
// The coordinate frames of a surface, each held once or once per zoom position,
// and the repositioning mode REPOS that derives them.
//
// A frame is a pair (t, R): t the origin in the parent's coordinates (global for
// every frame but the decenter frame, whose parent is the input frame), R the
// rotation that maps parent directions into the frame, so that a parent point p
// has local coordinates R (p - t) and a local point q is the parent point
// t + R^T q. The rows of R are the frame's axes seen from the parent.
//
//   input frame     where the surface list puts the surface (set_frame, set_position)
//   decenter frame  the surface's own decenter and tilts (set_decenter)
//   surface frame   the frame of the vertex, in which the shape works
//   outgoing frame  from which the surface list places the next surface
//   medium frames   the frames of the media on the GLS1 and GLS2 sides
//
// Every write of an input or decenter frame leaves the surface and outgoing
// frames derived from them at the zoom positions it touched. The transforms are
// const, read the frame at z in place and may run on many threads at once while
// nothing writes; z must be a position the frame holds (any z for a single value).
#include <cstdint>

#include <Eigen/Core>

#include "core/keyword_tables.hpp"
#include "core/reactor.hpp"
#include "core/zoom_value.hpp"

// The decenter and tilts of a surface at one zoom position, as the change
// propagation hands them over: decenter d = (X, Y, Z), pivot offset
// c = (XOF, YOF, ZOF), tilts in radians.
struct k_Params_Decenter {
    double X = 0.0, Y = 0.0, Z = 0.0;
    double XOF = 0.0, YOF = 0.0, ZOF = 0.0;
    double ALPHA = 0.0, BETA = 0.0, GAMMA = 0.0;
    std::uint64_t zoom = 0;
};

// The rotation of the decenter frame relative to the input frame for a REPOS
// code: identity for NONE; Rx(a) Ry(b) Rz(g) for REVERSE; Rz(-g) Ry(-b) Rx(-a)
// for every other code (the input axes turned about x by a, then about the new y
// by b, then about the newest z by g). Formed as a quaternion product.
Eigen::Matrix3d tilt_rotation(std::uint64_t mode, double alpha, double beta, double gamma);
// The pivot rotation P of the decenter: identity for NONE; Rx(-a) Ry(-b) Rz(-g)
// for REVERSE; Rz(g) Ry(b) Rx(a) otherwise.
Eigen::Matrix3d pivot_rotation(std::uint64_t mode, double alpha, double beta, double gamma);

class k_SurfCoord_Intrf {
public:
    k_SurfCoord_Intrf();
    k_SurfCoord_Intrf(const k_SurfCoord_Intrf&) = delete;
    k_SurfCoord_Intrf& operator=(const k_SurfCoord_Intrf&) = delete;
    ~k_SurfCoord_Intrf() = default;

    // Input frame at z (origin only, or origin and rotation); then the derived
    // frames at z, or at every position when the input origin is one value and
    // the surface frame is zoomed.
    void set_position(const Eigen::Vector3d& position, std::uint64_t z);
    void set_frame(const Eigen::Vector3d& position, const Eigen::Matrix3d& rotation, std::uint64_t z);
    // Decenter frame at r.zoom from the record and the mode at r.zoom; then the
    // derived frames as for set_position, decided by the decenter origin.
    void set_decenter(const k_Params_Decenter& r);
    // Decenter frame back to (0, identity) as one value; surface and outgoing
    // frames become whole copies of the input frame.
    void reset_decenter();

    // Zoom the input frame (zoom_frames) or the decenter frame (zoom_decenter),
    // with the surface and outgoing frames. Throw "System not zoomed!" in a
    // system without zoom positions.
    void zoom_frames();
    void zoom_decenter();
    // Make the input frame (dezoom_frames) or the decenter frame (dezoom_decenter)
    // one value, that of position p; when neither the input nor the decenter
    // frame is zoomed then, so are the surface and outgoing frames. The derived
    // frames are then rebuilt from what is left, so they never keep a value
    // derived from a position that was dropped.
    void dezoom_frames(std::uint64_t p);
    void dezoom_decenter(std::uint64_t p);
    // The surface and outgoing frames at z derived again from the input and
    // decenter frames there (at 0 while the surface frame is one value). A
    // copy of zoom positions copies derived frames with the others.
    void derive_frames_at(std::uint64_t z) { rebuild_frames(surface_position.not_zoomed() ? 0 : z); }

    // The medium frame of a side (true: GLS1, false: GLS2) becomes a whole copy
    // (values and zoom state) of the given frame, or of this surface's frame.
    void set_gls_frame(bool gls1, const k_Zoom_P<Eigen::Vector3d>& position,
                       const k_Zoom_P<Eigen::Matrix3d>& rotation);
    void reset_gls_frame(bool gls1);

    // Global <-> surface frame at z. A surface frame without rotation (the
    // usual case: no tilt anywhere before it) only moves a finite vector; the
    // product with the identity would give the same bits (up to the sign of a
    // zero), and it still forms any vector that is not finite.
    Eigen::Vector3d point_to_local(const Eigen::Vector3d& p, std::uint64_t z) const {
        const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
        const Eigen::Vector3d v = p - surface_position.ref_at(z);
        if (is_identity(R) && v.allFinite()) return v;
        return R * v;
    }
    Eigen::Vector3d dir_to_local(const Eigen::Vector3d& v, std::uint64_t z) const {
        const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
        if (is_identity(R) && v.allFinite()) return v;
        return R * v;
    }
    Eigen::Vector3d point_to_global(const Eigen::Vector3d& q, std::uint64_t z) const {
        const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
        if (is_identity(R) && q.allFinite()) return surface_position.ref_at(z) + q;
        return surface_position.ref_at(z) + R.transpose() * q;
    }
    Eigen::Vector3d dir_to_global(const Eigen::Vector3d& w, std::uint64_t z) const {
        const Eigen::Matrix3d& R = surface_rotation.ref_at(z);
        if (is_identity(R) && w.allFinite()) return w;
        return R.transpose() * w;
    }
    // Exactly the identity (a zero of either sign off the diagonal).
    static bool is_identity(const Eigen::Matrix3d& R) {
        const double* m = R.data();
        return m[0] == 1.0 && m[4] == 1.0 && m[8] == 1.0 && m[1] == 0.0 && m[2] == 0.0 && m[3] == 0.0 &&
               m[5] == 0.0 && m[6] == 0.0 && m[7] == 0.0;
    }
    // Global -> medium frame of a side at z.
    Eigen::Vector3d point_to_gls(bool gls1, const Eigen::Vector3d& p, std::uint64_t z) const {
        return (gls1 ? gls1_rotation : gls2_rotation).ref_at(z) *
               (p - (gls1 ? gls1_position : gls2_position).ref_at(z));
    }
    Eigen::Vector3d dir_to_gls(bool gls1, const Eigen::Vector3d& v, std::uint64_t z) const {
        return (gls1 ? gls1_rotation : gls2_rotation).ref_at(z) * v;
    }
    // In place, column by column: global points or directions into the surface
    // frame at z. A block without columns is left as it is.
    void points_to_local(Eigen::Ref<Eigen::Matrix3Xd> points, std::uint64_t z) const;
    void dirs_to_local(Eigen::Ref<Eigen::Matrix3Xd> dirs, std::uint64_t z) const;

    k_Zoom_P<Eigen::Vector3d> input_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> input_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> decenter_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> decenter_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> surface_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> surface_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> outgoing_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> outgoing_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> gls1_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> gls1_rotation{Eigen::Matrix3d::Identity()};
    k_Zoom_P<Eigen::Vector3d> gls2_position{Eigen::Vector3d::Zero()};
    k_Zoom_P<Eigen::Matrix3d> gls2_rotation{Eigen::Matrix3d::Identity()};
    // REPOS, a k_Type_CoordMode code; single-valued. Codes outside 0 to 4 act as
    // BASIC.
    k_Reactor<unsigned long long> repos_mode{0};

private:
    // Surface and outgoing frames at z from the input and decenter frames at z.
    void rebuild_frames(std::uint64_t z);
    // rebuild_frames at every position when the member just written is one value
    // and the surface frame is zoomed, at z alone otherwise.
    void rebuild_after_write(bool written_single, std::uint64_t z);
    // rebuild_frames at every position the surface frame holds.
    void rebuild_all();
    // The surface and outgoing frames become one value when neither the input nor
    // the decenter frame is zoomed.
    void dezoom_derived_if_unfed();
};
