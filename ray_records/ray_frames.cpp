#include "ray_records/ray_frames.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Geometry>

#include "base/near_zero.hpp"
#include "system/system_settings.hpp"

namespace {

// A unit vector along v, or v itself when it is zero.
Eigen::Vector3d normalised(const Eigen::Vector3d& v) {
    const double n2 = v.squaredNorm();
    return n2 > 0.0 ? Eigen::Vector3d(v / std::sqrt(n2)) : v;
}

// A real matrix times a complex vector, coefficient by coefficient.
Eigen::Vector3cd times(const Eigen::Matrix3d& m, const Eigen::Vector3cd& v) {
    return m.cast<std::complex<double>>() * v;
}

}  // namespace

void k_Ray_Frames::init(bool collimated_axes) {
    to_local.setIdentity();
    to_global.setIdentity();
    collimated = collimated_axes;
}

void k_Ray_Frames::init_from_settings() {
    init(g_system_settings.pol_plane.value_at(0) ==
         static_cast<unsigned long long>(k_Type_PolPlane::COLLIMATED));
}

void k_Ray_Frames::set_local_axes(const Eigen::Vector3d& dir) {
    // The axes are a function of the construction and the direction alone:
    // the last few made on this thread in each construction are taken again
    // for the same direction, bit for bit (the rays of one field from a far
    // object share theirs, and the aims of several fields step in turn).
    struct Made {
        bool valid = false;
        double dir[3] = {0.0, 0.0, 0.0};
        Eigen::Matrix3d to_local, to_global;
    };
    constexpr std::size_t k_kept = 4;
    struct Kept {
        Made made[k_kept];
        std::size_t next = 0;
    };
    thread_local Kept kept[2];
    Kept& K = kept[collimated ? 1 : 0];
    for (const Made& m : K.made)
        if (m.valid && std::memcmp(m.dir, dir.data(), sizeof m.dir) == 0) {
            to_local = m.to_local;
            to_global = m.to_global;
            return;
        }
    make_local_axes(dir);
    Made& m = K.made[K.next];
    K.next = (K.next + 1) % k_kept;
    m.valid = true;
    std::memcpy(m.dir, dir.data(), sizeof m.dir);
    m.to_local = to_local;
    m.to_global = to_global;
}

void k_Ray_Frames::make_local_axes(const Eigen::Vector3d& dir) {
    if (!collimated) {
        const Eigen::Vector3d u = normalised(dir);
        Eigen::Vector3d a(u.z(), 0.0, -u.x());  // Y × u
        const double a2 = a.squaredNorm();
        if (a2 > k_zero)
            a /= std::sqrt(a2);
        else
            a = Eigen::Vector3d(u.y() > 0.0 ? 1.0 : -1.0, 0.0, 0.0);
        to_local.row(0) = a.transpose();
        to_local.row(1) = u.cross(a).transpose();
        to_local.row(2) = u.transpose();
        to_global = to_local.transpose();
        return;
    }
    Eigen::Vector3d w(dir.y(), -dir.x(), 0.0);  // dir × Z
    const double w2 = w.squaredNorm();
    if (w2 > 0.0) w /= std::sqrt(w2);
    if (w.squaredNorm() <= k_zero) {
        // Along the axis, either way: the global axes. Keeping the matrices of an
        // earlier direction would leave its tilt in the frame.
        to_local.setIdentity();
        to_global.setIdentity();
        return;
    }
    double c = dir.z();
    if (c < -k_zero) {
        w = -w;
        c = -c;
    }
    const double theta = std::acos(std::clamp(c, -1.0, 1.0));
    to_local = Eigen::AngleAxisd(theta, w).toRotationMatrix();
    // The rotation by -theta: the sine changes sign, the cosine does not, so
    // its matrix is this one transposed, to the bit.
    to_global = to_local.transpose();
}

void k_Ray_Frames::apply_to_state(const k_Param_RayTrace& record, Eigen::Vector3cd& local_field) {
    set_local_axes(record.state.dir);
    local_field = times(to_local, record.state.E);
}

void k_Ray_Frames::apply_to_param(k_Param_RayTrace& record, const Eigen::Vector2cd& jones) {
    set_local_axes(record.state.dir);
    record.state.E = times(to_global, Eigen::Vector3cd(jones(0), jones(1), 0.0));
}

k_Param_RayTrace k_Ray_Frames::transform_param_record(const k_Param_RayTrace& a, const k_Param_RayTrace& b,
                                                      double t) {
    k_Param_RayTrace r = a;
    r.state.pos = (1.0 - t) * a.state.pos + t * b.state.pos;
    const Eigen::Vector3d ua = normalised(a.state.dir);
    const Eigen::Vector3d ub = normalised(b.state.dir);
    const double theta = std::acos(std::clamp(ua.dot(ub), -1.0, 1.0));
    r.state.dir = ua;
    if (theta < k_zero) return r;
    Eigen::Vector3d axis = ua.cross(ub);
    if (axis.squaredNorm() < k_zero) axis = Eigen::Vector3d::UnitX().cross(ua);
    if (axis.squaredNorm() < k_zero) axis = Eigen::Vector3d::UnitY().cross(ua);
    axis.normalize();
    const Eigen::Matrix3d turn = Eigen::AngleAxisd(t * theta, axis).toRotationMatrix();
    r.state.dir = turn * ua;
    r.state.E = times(turn, a.state.E);
    return r;
}
